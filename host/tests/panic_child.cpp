// A process that faults on purpose, for panic_test. The first argument names
// the fault; a check failure first prints its own source position on stdout
// ("file\nline\ncolumn\n") so the test can compare the record's location.
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <thread>
#include <source_location>
#include <stdexcept>
#include <string_view>

#include "panic.hpp"

// Frames the compiler can neither fold into a loop nor shrink; the stop it
// cannot see through is never reached.
volatile int never = -1;
int recurse_forever(int depth) {
    if (depth == never) return 0;
    volatile char frame[4096];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return recurse_forever(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
    ledrona::install_panic_hook();
    const std::string_view fault = argc > 1 ? argv[1] : "";
    if (fault == "check") {
        const auto here = std::source_location::current();
        std::printf("%s\n%u\n%u\n", here.file_name(), here.line(), here.column());
        std::fflush(stdout);
        ledrona::check(1 + 1 == 3, "stock count below zero", here);
    } else if (fault == "exception") {
        throw std::runtime_error("database vanished");
    } else if (fault == "non_string") {
        throw 42;
    } else if (fault == "segfault") {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (fault == "thread_stack_overflow") {
        std::thread([] {
            ledrona::install_thread_signal_stack();
            recurse_forever(0);
        }).join();
    } else if (fault == "heap_corruption") {
        // With a second thread, glibc takes the arena lock for every
        // allocation; it still holds it when it finds the damage and aborts.
        std::thread([] {}).join();
        // Carved from the top chunk, whose size field follows it.
        auto* block = static_cast<volatile unsigned char*>(std::malloc(100000));
        const std::size_t end = malloc_usable_size(const_cast<unsigned char*>(block));
        for (std::size_t i = 0; i < 8; ++i) block[end + i] = 0xff;
        void* volatile next = std::malloc(1 << 16);
        std::free(next);
    } else if (fault == "two_records") {
        ledrona::write_crash_record(ledrona::crash_record(1, "a.cpp:1:2", "first", "frame"));
        ledrona::write_crash_record(ledrona::crash_record(2, "b.cpp:3:4", "second", "frame"));
        return 0;
    }
    return 3;
}
