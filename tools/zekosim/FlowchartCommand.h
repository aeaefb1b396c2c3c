#pragma once
#include <QString>

class QTextStream;

// zekosim --flowchart FILE OUT: the program file drawn as a flowchart into OUT (.svg, .png, or
// .pdf on an A4 page with the file name and the class folder in its head). Returns the exit
// status: 0 drawn, 2 when the file cannot be read or the picture cannot be written.
// loopSymbols: count loops drawn as the loop-limit pair.
int DrawFlowchartFile(const QString& file, const QString& out, QTextStream& err,
                      bool loopSymbols = false);
