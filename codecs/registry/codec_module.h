// The system's codec registry lives in a module of its own, opened on first
// use, so that programs which never ask about codecs never load its libraries.
#pragma once

// The module's one entry point: a new registry, owned by the caller.
#define FENNIX_CODECS_ENTRY "fennix_codecs_create_registry"
#define FENNIX_CODECS_MODULE_NAME "fennix-codecs.so"
