# One library per layer. Sources are picked up by folder so that a new module
# needs no edit here; re-run CMake (or build, thanks to CONFIGURE_DEPENDS).
#
# The layers build as unity sources: the files of one folder are compiled
# together in batches, which parses the heavy headers once per batch instead
# of once per file. A batch never mixes folders, and two files that declare
# the same name at file scope (the usual `namespace { struct State ...;
# State& st(); }`, helpers, macros) never share a batch: CMake reads the
# names written at the start of a line when it configures, and every change
# to a library source re-runs that. ZELMORA_UNITY_BUILD=OFF builds file by file.
option(ZELMORA_UNITY_BUILD "Compile the layer libraries as unity batches" ON)
set(ZELMORA_UNITY_BATCH 8 CACHE STRING "Source files per unity batch in the layer libraries")

# Names that a source declares at file scope: types, functions, variables,
# macros and namespace aliases written at the start of a line.
function(zelmora_file_scope_names src out)
  file(STRINGS ${src} lines REGEX "^[A-Za-z_#]")
  set(names "")
  foreach(l IN LISTS lines)
    if(l MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(l MATCHES "^(using|namespace)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(l MATCHES "^(using|namespace)[ \t]")
    elseif(l MATCHES "^(struct|class|union|enum|enum class|enum struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*([:{;]|$)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(l MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(l MATCHES "^[^(=;{]*[ \t*&]([A-Za-z_][A-Za-z0-9_]*)[ \t]*[(={[;]")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(FILTER names EXCLUDE REGEX "^(QTEST_.*|Q_[A-Z_]+|main)$")
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# First fit: the index (0, 1, ...) of the first bin named <prefix> with fewer
# than `room` members (0: no limit) that holds none of `names`, put in `out`;
# the names and the member are then counted in that bin. A macro, so that the
# bins' contents stay in the caller's scope from one call to the next.
macro(zelmora_first_fit prefix names room out)
  set(${out} 0)
  while(TRUE)
    set(_zff_bin ${prefix}_${${out}})
    set(_zff_fits TRUE)
    if(NOT "${room}" EQUAL 0 AND DEFINED _zff_count_${_zff_bin}
       AND _zff_count_${_zff_bin} GREATER_EQUAL "${room}")
      set(_zff_fits FALSE)
    else()
      foreach(_zff_n ${names})
        if(DEFINED _zff_seen_${_zff_bin}_${_zff_n})
          set(_zff_fits FALSE)
          break()
        endif()
      endforeach()
    endif()
    if(_zff_fits)
      break()
    endif()
    math(EXPR ${out} "${${out}} + 1")
  endwhile()
  foreach(_zff_n ${names})
    set(_zff_seen_${_zff_bin}_${_zff_n} 1)
  endforeach()
  if(NOT DEFINED _zff_count_${_zff_bin})
    set(_zff_count_${_zff_bin} 0)
  endif()
  math(EXPR _zff_count_${_zff_bin} "${_zff_count_${_zff_bin}} + 1")
endmacro()

function(zelmora_unity_groups target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(SORT srcs)
  set(batches "")
  foreach(s ${srcs})
    # Edits can add a file-scope name: configure again to re-batch.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${s})
    get_filename_component(d ${s} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${d})
    string(MAKE_C_IDENTIFIER "${rel}" tag)
    zelmora_file_scope_names(${s} names)
    # First batch of this folder with room and none of these names.
    zelmora_first_fit(${tag} "${names}" ${ZELMORA_UNITY_BATCH} k)
    set(b ${tag}_${k})
    set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${b})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

function(zelmora_layer name)
  cmake_parse_arguments(L "" "" "DIRS;LINK" ${ARGN})
  set(srcs "")
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_LINK})
    if(ZELMORA_UNITY_BUILD)
      zelmora_unity_groups(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_LINK})
  endif()
endfunction()
