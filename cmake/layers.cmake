# One library per layer. Sources are picked up by folder so that a new module
# needs no edit here; re-run CMake (or build, thanks to CONFIGURE_DEPENDS).
#
# The layers build as unity sources: the files of one library are compiled
# together in batches, which parses the heavy headers once per batch instead
# of once per file. Files are taken in path order, and two files that declare
# the same name at file scope (the usual `namespace { struct State ...;
# State& st(); }`, helpers, macros) never share a batch: CMake reads the
# names written at the start of a line when it configures, and every change
# to a library source re-runs that. ZELMORA_UNITY_BUILD=OFF builds file by file.
option(ZELMORA_UNITY_BUILD "Compile the layer libraries as unity batches" ON)
# Each translation unit first loads a precompiled header of some 300 MB
# (about 3 s at -O0): fewer, larger batches pay that less often.
set(ZELMORA_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")

# Names that a source declares at file scope: types, functions, variables,
# macros and namespace aliases written at the start of a line. With UNITY, also
# what clashes only inside one translation unit: the types given to
# Q_DECLARE_METATYPE, and names brought in by `using`, written `name=meaning`:
# the same `using` in two files goes together, as the language allows.
function(zelmora_file_scope_names src out)
  file(STRINGS ${src} lines REGEX "^[A-Za-z_#]")
  set(unity FALSE)
  if("UNITY" IN_LIST ARGN)
    set(unity TRUE)
  endif()
  set(names "")
  foreach(l IN LISTS lines)
    if(unity AND l MATCHES "^Q_DECLARE_METATYPE[ \t]*\\(([^)]*)\\)")
      string(MAKE_C_IDENTIFIER "metatype_${CMAKE_MATCH_1}" m)
      list(APPEND names ${m})
    elseif(unity AND l MATCHES "^using[ \t]+(([A-Za-z0-9_:]*::)?([A-Za-z_][A-Za-z0-9_]*))[ \t]*;")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" m)
      list(APPEND names "${CMAKE_MATCH_3}=${m}")
    elseif(unity AND l MATCHES "^using[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=([^;]*);")
      set(alias "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "[ \t]+" "" m "${CMAKE_MATCH_2}")
      string(MAKE_C_IDENTIFIER "${m}" m)
      list(APPEND names "${alias}=${m}")
    elseif(l MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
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
  list(FILTER names EXCLUDE REGEX "^(QTEST_.*|Q_[A-Z_]+|main)(=.*)?$")
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# `name=meaning` split in two; a plain name has no meaning.
macro(_zelmora_name_meaning item name meaning)
  string(FIND "${item}" "=" _znm_eq)
  set(${name} "${item}")
  set(${meaning} "")
  if(_znm_eq GREATER 0)
    string(SUBSTRING "${item}" 0 ${_znm_eq} ${name})
    math(EXPR _znm_eq "${_znm_eq} + 1")
    string(SUBSTRING "${item}" ${_znm_eq} -1 ${meaning})
  endif()
endmacro()

# First fit: the index (0, 1, ...) of the first bin named <prefix> with fewer
# than `room` members (0: no limit) whose names do not clash with `names`, put
# in `out`; the names and the member are then counted in that bin. A plain
# name clashes with any other use of it; `name=meaning` only with a different
# meaning or a plain one. A macro, so that the bins' contents stay in the
# caller's scope from one call to the next.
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
        _zelmora_name_meaning("${_zff_n}" _zff_name _zff_meaning)
        set(_zff_var _zff_seen_${_zff_bin}_${_zff_name})
        # A plain name is stored as "=own", which no meaning equals.
        if(DEFINED ${_zff_var} AND NOT "${${_zff_var}}" STREQUAL "${_zff_meaning}")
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
    _zelmora_name_meaning("${_zff_n}" _zff_name _zff_meaning)
    if(_zff_meaning STREQUAL "")
      set(_zff_meaning "=own")
    endif()
    set(_zff_seen_${_zff_bin}_${_zff_name} "${_zff_meaning}")
  endforeach()
  if(NOT DEFINED _zff_count_${_zff_bin})
    set(_zff_count_${_zff_bin} 0)
  endif()
  math(EXPR _zff_count_${_zff_bin} "${_zff_count_${_zff_bin}} + 1")
endmacro()

# Compiles the .cpp sources of `target` in batches of at most `batch` files
# that declare no file-scope name in common. The batch files are written here
# rather than by CMake's UNITY_BUILD, whose files include every source by its
# absolute path, which makes each clone's objects differ for ccache; these
# name sources relative to `root`, which must be an include folder of the
# target. A source with compile definitions or options of its own is compiled
# alone.
function(zelmora_unity_batches target root batch)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(SORT srcs)
  string(MAKE_C_IDENTIFIER "u_${target}" tag)
  set(groups "")
  foreach(s ${srcs})
    get_source_file_property(own_defs ${s} COMPILE_DEFINITIONS)
    get_source_file_property(own_opts ${s} COMPILE_OPTIONS)
    if(own_defs OR own_opts)
      continue()
    endif()
    file(RELATIVE_PATH rel ${root} ${s})
    if(rel MATCHES "^\\.\\./")
      continue()
    endif()
    # Edits can add a file-scope name: configure again to re-batch.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${s})
    zelmora_file_scope_names(${s} names UNITY)
    zelmora_first_fit(${tag} "${names}" ${batch} k)
    list(APPEND _zub_${tag}_${k} ${rel})
    list(APPEND groups ${tag}_${k})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(g ${groups})
    list(LENGTH _zub_${g} n)
    if(n LESS 2)
      continue()
    endif()
    set(text "/* generated by the build: one translation unit for these sources */\n")
    set(members "")
    foreach(m ${_zub_${g}})
      string(APPEND text "#include \"${m}\"\n")
      list(APPEND members ${root}/${m})
    endforeach()
    # Written only when it changes, so an unchanged batch is not rebuilt.
    set(out ${CMAKE_CURRENT_BINARY_DIR}/Unity/${g}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${out})
  endforeach()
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
      zelmora_unity_batches(${name} ${CMAKE_SOURCE_DIR}/src ${ZELMORA_UNITY_BATCH})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_LINK})
  endif()
endfunction()

# Every target under `dir` that runs AUTOMOC runs it through
# cmake/moc_lean.sh, which hands moc no include folders (it says why).
function(zelmora_lean_moc dir)
  if(NOT TARGET Qt6::moc OR CMAKE_HOST_WIN32)
    return()
  endif()
  get_target_property(real Qt6::moc IMPORTED_LOCATION)
  get_target_property(incs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  if(TARGET Qt6::Platform)
    get_target_property(platform Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND incs ${platform})
  endif()
  set(ZELMORA_REAL_MOC "${real}")
  set(ZELMORA_QT_HEADERS "")
  set(ZELMORA_QT_MKSPECS "")
  foreach(i ${incs})
    if(i MATCHES "/mkspecs/")
      set(ZELMORA_QT_MKSPECS "${i}")
    else()
      # The shortest: the root of Qt's headers.
      string(LENGTH "${i}" n)
      string(LENGTH "${ZELMORA_QT_HEADERS}" shortest)
      if(ZELMORA_QT_HEADERS STREQUAL "" OR n LESS shortest)
        set(ZELMORA_QT_HEADERS "${i}")
      endif()
    endif()
  endforeach()
  if(NOT real OR ZELMORA_QT_HEADERS STREQUAL "")
    return()
  endif()
  if(ZELMORA_QT_MKSPECS STREQUAL "")
    set(ZELMORA_QT_MKSPECS "${ZELMORA_QT_HEADERS}")
  endif()
  set(wrapper ${CMAKE_BINARY_DIR}/moc_lean.sh)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc_lean.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _zelmora_set_moc(${dir} ${wrapper})
endfunction()

function(_zelmora_set_moc dir wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subs})
    _zelmora_set_moc(${s} ${wrapper})
  endforeach()
endfunction()
