# Reads layers.txt: sets sboxsearch_layers (the folders, bottom up) and, for each layer L,
# sboxsearch_layer_deps_L (the layers it may include directly).
file(STRINGS ${PROJECT_SOURCE_DIR}/layers.txt layer_lines REGEX "^[a-z_]+:")
set(sboxsearch_layers)
foreach(line IN LISTS layer_lines)
  string(REGEX MATCH "^([a-z_]+):(.*)$" _ "${line}")
  set(layer ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" deps)
  separate_arguments(deps)
  list(APPEND sboxsearch_layers ${layer})
  set(sboxsearch_layer_deps_${layer} ${deps})
endforeach()

# The layers whose code goes into the library sboxsearch (and into the fuzzed code): all but
# the programs' mains, the cluster (it needs MPI) and the Python module.
set(sboxsearch_library_layers ${sboxsearch_layers})
list(REMOVE_ITEM sboxsearch_library_layers apps cluster python)
