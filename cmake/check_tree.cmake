# Checks of the tree itself, run by CTest with the other tests:
#   cmake -DCHECK=includes -DSOURCE_DIR=... -P cmake/check_tree.cmake
#     includes run one way: billing/ includes nothing of console/ or app/,
#     and console/ nothing of app/; and the working type and Boost are the
#     cost rules' own, which app/ and console/ never include;
#   cmake -DCHECK=comment_paths -DSOURCE_DIR=... -P cmake/check_tree.cmake
#     every path of the tree that a comment names (app/..., tools/...)
#     exists, so that a file moved or renamed leaves no comment behind.
# Each names every line at fault, and fails where there is one.
cmake_minimum_required(VERSION 3.25)

set(faults "")

# The files of the tree that comments stand in: the code, the build, the
# tools and CI, never a build folder.
function(tree_files out)
  set(files "")
  foreach(folder IN ITEMS app billing console e2e bench cmake tools .ci debian/tests)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*)
    list(APPEND files ${found})
  endforeach()
  list(APPEND files CMakeLists.txt debian/rules)
  list(FILTER files EXCLUDE REGEX "(corpus/|fixtures/|\\.(md|json|svg|ico|png)$)")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "includes")
  foreach(room IN ITEMS billing console)
    if(room STREQUAL "billing")
      set(above "(console|app)")
    else()
      set(above "app")
    endif()
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${room}/*)
    foreach(source IN LISTS sources)
      file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${above}/")
      foreach(line IN LISTS lines)
        string(APPEND faults "${source}: ${line}\n")
      endforeach()
    endforeach()
  endforeach()
  foreach(room IN ITEMS app console)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${room}/*)
    foreach(source IN LISTS sources)
      file(STRINGS ${SOURCE_DIR}/${source} lines REGEX
           "^[ \t]*#[ \t]*include[ \t]*[\"<](boost/|billing/working_type\\.h|billing/soft_extended\\.h)")
      foreach(line IN LISTS lines)
        string(APPEND faults "${source}: ${line} (the cost rules' own)\n")
      endforeach()
    endforeach()
  endforeach()
  set(what "includes against the rooms' order (app/ -> console/ -> billing/)")
elseif(CHECK STREQUAL "comment_paths")
  tree_files(files)
  set(path "(app|billing|console|e2e|bench|cmake|tools|doc|debian|packaging|\\.ci)/[A-Za-z0-9_./-]*[A-Za-z0-9_]")
  foreach(file IN LISTS files)
    # Comment lines: C++'s, the shell's, CMake's and Python's.
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*(//|#|\\*)")
    foreach(line IN LISTS lines)
      # A path begins a word: not inside another path, a variable or a
      # build folder's name (build/test/doc/..., ${PROJECT_BINARY_DIR}/...).
      string(REGEX MATCHALL "(^|[^A-Za-z0-9_./$@{}-])${path}" named "${line}")
      foreach(match IN LISTS named)
        string(REGEX MATCH "${path}$" match "${match}")
        if(NOT EXISTS ${SOURCE_DIR}/${match})
          string(APPEND faults "${file}: names ${match}, which is not in the tree\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(what "comments that name a path the tree does not hold")
else()
  message(FATAL_ERROR "no check ${CHECK}: includes or comment_paths")
endif()

if(faults)
  message(FATAL_ERROR "${what}:\n${faults}")
endif()
