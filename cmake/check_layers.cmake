# Fails when a source file includes a header of a layer its own may not use
# (layers.cmake says which those are).
# Run as: cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake
# With -DTESTS=ON, SOURCE_DIR is the tests folder: tests/<layer>/ may include
# what its layer may, and the record builders (and tests/support, which is no
# layer and may use every one).
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
set(layers ${kvtocvl_layers})
# Where a test reaches beside its layer: a passthru test adds the link users
# before the table, as a run does; the command line's tests check
# kvtocvl-dump's help against its manual page as they check kvtocvl's.
set(test_uses_echo users)
set(test_uses_app dump)

# What each layer may include: the layers it is built on and all that they
# may include (the layers are listed lowest first, so those are known).
foreach(layer IN LISTS layers)
  set(allowed_${layer} "")
  set(uses ${kvtocvl_uses_${layer}})
  if(TESTS)
    list(APPEND uses builders ${test_uses_${layer}})
  endif()
  foreach(below IN LISTS uses)
    if(NOT below STREQUAL layer)
      list(APPEND allowed_${layer} ${below} ${allowed_${below}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed_${layer})
endforeach()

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
