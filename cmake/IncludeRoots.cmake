# Include roots: each library of the program offers its headers through a folder of its own in the
# build tree, holding links to them under their usual names ("storage/DBaseManager.h"). A library
# then sees only the headers of itself and of the libraries it links, so an include of a header
# from a library above it fails to build.

set(ZINDLE_INCLUDE_ROOTS "${CMAKE_BINARY_DIR}/include-roots")

# Links `headers` (absolute paths under `base`) into the include root of `target`, named by their
# path relative to `base`, and adds the root to what the target's users see.
function(zindle_include_root target base)
  set(root "${ZINDLE_INCLUDE_ROOTS}/${target}")
  # Rebuilt at every configure, so a removed header leaves no stale link behind.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(header ${ARGN})
    file(RELATIVE_PATH name "${base}" "${header}")
    get_filename_component(dir "${root}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(CREATE_LINK "${header}" "${root}/${name}" SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# Records one rung of the ladder for the include-ladder test: the layer's name, its kind, the
# folders its files sit in (relative to the top of the tree, separated by commas) and the layers it
# uses directly.
function(zindle_ladder_rung layer kind folder)
  list(JOIN ARGN " " uses)
  set_property(GLOBAL APPEND PROPERTY ZINDLE_LADDER "${layer}|${kind}|${folder}|${uses}")
endfunction()
