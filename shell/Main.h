#pragma once

// The only entry point: single instance, application folder, and the normal or the short
// start-up. Returns the application's exit code (the unload ends the process itself).
int Main(int argc, char** argv);
