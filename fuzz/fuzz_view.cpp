// The view rebuild on any program: the connector columns must cope with jumps to anywhere,
// counts of anything and programs longer than twenty lines.
#include "model/ChangListBox.h"
#include "model/Cp932.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool myCommandMode = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    ProgramStore store;
    store.setEntries(DecodeCp932(bytes).split(QLatin1Char('\n')).mid(0, 1000));
    MemoryView view;
    const int count = ChangListBox(store, view, myCommandMode);
    if (count != store.count() || view.rowCount() < store.count())
        __builtin_trap();
    // A second rebuild over the first gives the same rows.
    const QStringList first = view.rows();
    ChangListBox(store, view, myCommandMode);
    if (view.rows() != first)
        __builtin_trap();
    return 0;
}
