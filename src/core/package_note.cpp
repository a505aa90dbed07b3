// An ELF note that names the plug-in and its version, readable without
// loading the library: `readelf -n TVK62_124.so` shows it as "Packaging
// Metadata" (owner "FDO", type 0xcafe1a7e, a JSON text). Linked into every
// Linux plug-in; Windows DLLs carry a version resource instead.
#ifndef DRIVER_NOTE_NAME
#error "DRIVER_NOTE_NAME names the plug-in"
#endif

#define DRIVER_NOTE_TEXT(s) #s
#define DRIVER_NOTE_STRING(s) DRIVER_NOTE_TEXT(s)

// The section keeps its own name so that strip, which drops ".note" and
// ".comment", leaves it in place.
asm(".pushsection .note.package,\"a\",@note\n"
    ".balign 4\n"
    ".long 4\n"
    ".long 2f - 1f\n"
    ".long 0xcafe1a7e\n"
    ".asciz \"FDO\"\n"
    "1: .asciz \"{\\\"name\\\":\\\"" DRIVER_NOTE_STRING(DRIVER_NOTE_NAME)
    "\\\",\\\"version\\\":\\\"" DRIVERS_VERSION "\\\",\\\"project\\\":\\\"instrument-drivers\\\"}\"\n"
    "2: .balign 4\n"
    ".popsection\n");
