#pragma once
// The module's entry points (core/wasm/Module.cpp), declared for a native caller: the test that
// drives the native build through the same calls as node drives the module.
#include <cstddef>
#include <cstdint>

extern "C" {
void* zk_alloc(std::size_t bytes);
void zk_free(void* place);
const char* zk_result();
std::size_t zk_result_size();
int zk_load_file(const char* bytes, std::size_t size);
void zk_load_text(const char16_t* text, std::size_t units);
int zk_save_file();
int zk_lines();
int zk_rows(int myCommandMode);
int zk_choices(int first, int lastOffset);
int zk_place_line(const char16_t* text, std::size_t units);
int zk_modify_line(int index);
int zk_delete_line(int index);
int zk_insert_line(int index);
int zk_unrunnable(int index);
int zk_board_image();
int zk_flowchart(int loopSymbols);
int zk_run_file(const char16_t* name, std::size_t units, const char* bytes, std::size_t size);
int zk_run_start(std::uint32_t now);
int zk_run_step(std::uint32_t now, int input);
void zk_run_stop();
int zk_watch_lights(const std::int32_t* writes, int writePairs, const std::int32_t* presses,
                    int pressCount, const std::int32_t* model, int modelPairs, int limitMs);
}
