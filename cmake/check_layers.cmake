# Fails when a source file includes a header of a layer above its own.
# Run as: cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake
# With -DTESTS=ON, SOURCE_DIR is the tests folder: tests/<layer>/ may include
# what its layer may, and the record builders (and tests/support, which is no
# layer and may use every one).
# The layers, lowest first; each may include its own headers and those of the
# layers listed for it.
set(allowed_platform "")
set(allowed_vfs platform)
set(allowed_formats platform vfs)
set(allowed_core platform vfs formats)
set(allowed_tables platform vfs formats core)
set(allowed_users platform vfs formats core)
set(allowed_echo platform vfs formats core users)
set(allowed_dump platform vfs formats)
# The record builders of the sample board and the tests (sample/builders).
set(allowed_builders platform vfs formats)
set(allowed_app platform vfs formats core tables users echo dump)
# The fuzz targets (fuzz/, checked from the project's top folder) use every
# layer, as the tests do; no layer uses them.
set(allowed_fuzz platform vfs formats core tables users echo dump app)
set(layers platform vfs formats builders core tables users echo dump app fuzz)
if(TESTS)
  foreach(layer IN LISTS layers)
    list(APPEND allowed_${layer} builders)
  endforeach()
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL layer)
        continue()
      endif()
      list(FIND layers "${target}" is_layer)
      if(is_layer EQUAL -1)
        continue()
      endif()
      list(FIND allowed_${layer} "${target}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND violations "${shown}: ${line} (${layer} may not use ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the layer order:\n  ${text}")
endif()
