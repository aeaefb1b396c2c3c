#include "model/ChangListBox.h"

#include "core/ProgramRows.h"
#include "model/CoreText.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"

// Each row is put together by the core and written to the view once.
int ChangListBox(const ProgramStore& store, ProgramView& view, bool myCommandMode) {
    const core::ProgramRows rows = core::MakeProgramRows(CoreLines(store.entries()), myCommandMode);
    view.clear();
    for (const std::u16string& row : rows.rows)
        view.addRow(FromCore(row));
    view.selectRow(rows.selected);
    return store.count();
}
