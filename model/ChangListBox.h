#pragma once
class ProgramStore;
class ProgramView;

// Rebuilds the view from the store: connector columns, then the blank row (selected) unless in
// my-command mode or 20 rows. Returns the number of store entries, for lblList.
int ChangListBox(const ProgramStore& store, ProgramView& view, bool myCommandMode);
