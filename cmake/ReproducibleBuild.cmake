# Makes the Windows images depend on their sources only, so that two builds of the
# same commit give the same bytes whatever the build folder and the hour:
#   PREINSTALL_SOURCE_DATE_EPOCH  the time every image, signature and generated file
#                                 carries: SOURCE_DATE_EPOCH when set, else the last
#                                 commit's time, else a fixed date (2024-01-01)
# The linker writes the epoch as the images' time stamp (ld reads SOURCE_DATE_EPOCH
# for the header and the export table), and folder names are mapped away from
# whatever the compiler records of them.
set(PREINSTALL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT PREINSTALL_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE PREINSTALL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0)
      # A new commit gives a new time, so the trees are configured again after one.
      execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${git_dir}/logs/HEAD")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
      endif()
    else()
      set(PREINSTALL_SOURCE_DATE_EPOCH "")
    endif()
  endif()
endif()
if(NOT PREINSTALL_SOURCE_DATE_EPOCH)
  set(PREINSTALL_SOURCE_DATE_EPOCH 1704067200)
endif()
if(NOT PREINSTALL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is a count of seconds since 1970, not \"${PREINSTALL_SOURCE_DATE_EPOCH}\"")
endif()

if(WIN32)
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  foreach(language C CXX)
    set(CMAKE_${language}_LINKER_LAUNCHER
      "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${PREINSTALL_SOURCE_DATE_EPOCH}")
  endforeach()
endif()
