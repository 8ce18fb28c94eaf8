# The two libraries are built from one object library per layer, lowest
# first: the framework core, the framework's shell and socket transport, the
# input models, then model, codef, derivation, replication and introspection.
# A layer's sources see only its own and lower layers' headers: each layer
# has an include root of its own under <build>/layers/<layer>, holding links
# to its header directories (or, where a directory is shared with a higher
# layer, to its own files of it), and compiles with the roots of itself and
# of the layers below. A header that includes one of a higher layer then
# fails to compile. Hosts, tools and tests see every header (the final
# libraries' include directories); the layers never see <build>/include,
# where all of them are.
set(DURMEL_LAYER_ROOT ${PROJECT_BINARY_DIR}/layers)

# durmel_layer(NAME [DIRS dir...] [FILES subdir file...] SOURCES src... [BELOW layer...])
#   DIRS   source directories whose headers are this layer's, each reachable
#          by its last component ("platform/kavro" as "kavro/...")
#   FILES  a source directory shared with another layer and this layer's
#          headers in it, reachable as "<last component>/<file>"
#   BELOW  the layers whose headers this one may include, with theirs
function(durmel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;FILES;SOURCES;BELOW")
  set(root ${DURMEL_LAYER_ROOT}/${name})
  file(MAKE_DIRECTORY ${root})
  set(headers)
  foreach(dir ${arg_DIRS})
    get_filename_component(base ${dir} NAME)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${root}/${base} SYMBOLIC)
    file(GLOB dir_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(TRANSFORM dir_headers PREPEND ${base}/)
    list(APPEND headers ${dir_headers})
  endforeach()
  if(arg_FILES)
    list(POP_FRONT arg_FILES dir)
    get_filename_component(base ${dir} NAME)
    file(MAKE_DIRECTORY ${root}/${base})
    # Links a header no longer listed (removed, or moved to another layer)
    # would leave reachable.
    file(GLOB stale LIST_DIRECTORIES false ${root}/${base}/*)
    foreach(file ${arg_FILES})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir}/${file} ${root}/${base}/${file} SYMBOLIC)
      list(REMOVE_ITEM stale ${root}/${base}/${file})
      list(APPEND headers ${base}/${file})
    endforeach()
    if(stale)
      file(REMOVE ${stale})
    endif()
  endif()

  set(includes ${root})
  foreach(lower ${arg_BELOW})
    get_target_property(lower_includes ${lower} DURMEL_LAYER_INCLUDES)
    list(APPEND includes ${lower_includes})
  endforeach()
  list(REMOVE_DUPLICATES includes)

  add_library(${name} OBJECT ${arg_SOURCES})
  # The include directories of its sources, and its headers as they are
  # included ("model/VlanPhyIntf.h"), for the checks of tests/.
  set_target_properties(${name} PROPERTIES DURMEL_LAYER_INCLUDES "${includes}" DURMEL_LAYER_HEADERS "${headers}")
  target_include_directories(${name} PRIVATE ${includes})
  target_link_libraries(${name} PRIVATE durmel_warnings)
endfunction()
