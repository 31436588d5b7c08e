// Whether a shared library's file holds every part its ELF header places in
// it, checked before the loader maps it: a file cut short (a copy or a
// download broken off) would have the loader map pages past the file's end,
// which fault at the first touch.
#pragma once

// False when the file is an ELF file of this process's class whose header,
// program headers or loaded segments reach past the file's end. Files that
// are not such ELF files are left to the loader, which refuses them itself.
bool elfFileIsWhole(const char* path);
