// The application's entry point: starts the main run loop, reports where the application keeps
// its files and ends after one turn of the loop.

#include "core/Folders.h"
#include "core/RunLoop.h"

#include <cstdio>

int main() {
    core::RunLoop& loop = core::RunLoop::main();
    loop.post([] {
        std::printf("Documents: %s\n", core::Folders::documentsDirectory().c_str());
        std::printf("Caches: %s\n", core::Folders::cachesDirectory().c_str());
    });
    loop.runOnce();
    return 0;
}
