/*
 * Loads a program file into a store, lays its entries out as a flowchart and saves it to the
 * output path. Any failure is written to err after an エラー prefix and gives ExitBadInput; success
 * gives ExitNoConflict.
 */
#include "tools/zekosim/FlowchartCommand.h"
#include "model/ClassFolder.h"
#include "model/ClassNames.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFiles.h"
#include "platform/core/FileError.h"
#include "tools/zekosim/Check.h"
#include <QFileInfo>
#include <QTextStream>

int DrawFlowchartFile(const QString& file, const QString& out, QTextStream& err, bool loopSymbols) {
    ProgramStore store;
    const QString reason = LoadProgramFile(file, store);
    if (!reason.isEmpty()) {
        // The file error text is rejoined with bare newlines, so it prints on the terminal without
        // carriage returns.
        err << QStringLiteral("エラー: ")
            << FileErrorText(file, reason).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            << '\n';
        err.flush();
        return ExitBadInput;
    }
    // The page head carries the file's name without its folder, and the class name of its data
    // folder.
    const PageHead head{QFileInfo(file).fileName(), ClassNameOfFolder(DataFolderFor(file))};
    QString error;
    if (!SaveFlowchart(layoutFlowchart(store.entries(), FlowOptions{loopSymbols}), head, out,
                       &error)) {
        err << QStringLiteral("エラー: ") << error << '\n';
        err.flush();
        return ExitBadInput;
    }
    return ExitNoConflict;
}
