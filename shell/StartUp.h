#pragma once
#include <QString>
#include <functional>

// Start-up pieces that need no window: the name test, the application folder and the end of
// the process.

// True when the executable's base name, upper-cased and without its extension, is "ZEKOWIN".
bool RunsUnderProjectName(const QString& executablePath);
// The same for this process, by the name it was started under (a link keeps its own name).
bool RunsUnderProjectName();

// The folder with a separator at its end; one that already ends in it gets no second one.
QString WithTrailingSeparator(const QString& folder);

// Where the data and help live. exeFolder when it is writable and the shipped data lies
// there (stockFrom empty or exeFolder itself); otherwise fallback, which is then
// stocked from stockFrom (the shared data folder's REI*.zkw samples and zeko.hlp) where they
// are missing. Both results end in the separator.
QString ResolveAppFolder(const QString& exeFolder, const QString& fallback,
                         const QString& stockFrom,
                         const std::function<bool(const QString&)>& writable);
// True when a file can be created in folder.
bool FolderIsWritable(const QString& folder);
// Copies REI*.zkw of from/data into to/data and from/zeko.hlp into to, each only when
// missing; an existing data folder is left as it is.
void StockAppFolder(const QString& from, const QString& to);
// AppFolder for this process.
QString FindAppFolder();

// Ends the process at once, releasing what Main holds (the instance guard). Outside Main (in
// a test) only the installed hook runs, so the test goes on.
void EndProcess(int code);
// Main installs what EndProcess does.
void SetEndProcessHandler(std::function<void(int)> handler);

// Settings of the window system that must come before the application object: changed
// controls reach the screen at the next pass of the event loop rather than 5 ms later, so a
// stop or a step shows at once.
void PrepareWindowSystem();

// What "zeko --help" prints: the options with Japanese placeholders and the timing rule.
QString CommandLineHelp();
// True when the arguments (argv[0] first) ask for the help: "--help" or "-h".
bool AsksForHelp(int argc, const char* const* argv);
// What a second start says on the terminal, and the first copy in its window.
QString AlreadyRunningText();
