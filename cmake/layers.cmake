# The layers, lowest first, and the layers each one is built on. A layer may
# use its own code, the layers it is built on and, through them, every layer
# below those; no other. Layers built on the same one stand beside each other
# and use none of each other: tables, users and echo on core, dump on formats.
# src/CMakeLists.txt links each layer's library to these, and
# check_layers.cmake refuses an include that they do not allow.
set(kvtocvl_layers platform vfs formats builders core tables users echo dump app fuzz)
set(kvtocvl_uses_platform "")
set(kvtocvl_uses_vfs platform)
set(kvtocvl_uses_formats vfs)
# The record builders of the sample board and the tests (sample/builders).
set(kvtocvl_uses_builders formats)
set(kvtocvl_uses_core formats)
set(kvtocvl_uses_tables core)
set(kvtocvl_uses_users core)
set(kvtocvl_uses_echo core)
set(kvtocvl_uses_dump formats)
set(kvtocvl_uses_app tables users echo)
# The fuzz targets (fuzz/, checked from the project's top folder) use every
# layer, as the tests do; no layer uses them.
set(kvtocvl_uses_fuzz app dump)
