#include "tools/zekosim/FlowchartCommand.h"
#include "model/ClassFolder.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFiles.h"
#include "platform/core/Messages.h"
#include "tools/zekosim/Check.h"
#include <QFileInfo>
#include <QTextStream>

int DrawFlowchartFile(const QString& file, const QString& out, QTextStream& err) {
    ProgramStore store;
    RecordingMessages messages;
    if (LoadProgramFile(file, store, messages) != 0) {
        for (const RecordingMessages::Shown& shown : messages.shown)
            err << QStringLiteral("エラー: ")
                << QString(shown.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                << '\n';
        err.flush();
        return ExitBadInput;
    }
    const PageHead head{QFileInfo(file).fileName(), QFileInfo(DataFolderFor(file)).fileName()};
    QString error;
    if (!SaveFlowchart(layoutFlowchart(store.entries()), head, out, &error)) {
        err << QStringLiteral("エラー: ") << error << '\n';
        err.flush();
        return ExitBadInput;
    }
    return ExitNoConflict;
}
