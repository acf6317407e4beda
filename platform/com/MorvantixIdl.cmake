# morvantix_idl(LIBRARY idl_file)
# Compiles an IDL file with widl into a C++ header (<name>_i.h), the GUID definitions
# (<name>_i.c) and a type library (<name>.tlb), all under ${CMAKE_BINARY_DIR}/generated/<the
# IDL's folder>, and makes LIBRARY: a static library with the GUID definitions whose users
# include the header as "<folder>/<name>_i.h". <name>.tlb is found by resource scripts of
# targets that link LIBRARY ("1 TYPELIB "<name>.tlb"").
# A type library records pointer sizes and its platform (SYS_WIN32 or SYS_WIN64): each bitness
# gets its own, built for the target, against that bitness's stdole2.tlb.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(MORVANTIX_WIDL_PLATFORM --win64 CACHE INTERNAL "")
  set(morvantix_wine_windows x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(MORVANTIX_WIDL_PLATFORM --win32 CACHE INTERNAL "")
  set(morvantix_wine_windows i386-linux-gnu/wine/i386-windows)
endif()
find_program(MORVANTIX_WIDL NAMES ${MORVANTIX_MINGW_TRIPLE}-widl widl REQUIRED)
set(MORVANTIX_WIDL_INCLUDE /usr/include/wine/wine/windows CACHE PATH "Wine's IDL files (oaidl.idl and friends)")
set(MORVANTIX_WIDL_IMPORTLIBS /usr/lib/${morvantix_wine_windows} CACHE PATH "Where stdole2.tlb is")

function(morvantix_idl library idl)
  get_filename_component(name ${idl} NAME_WE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/generated/${folder})
  add_custom_command(
    OUTPUT ${out}/${name}_i.h ${out}/${name}_i.c ${out}/${name}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${MORVANTIX_WIDL} ${MORVANTIX_WIDL_PLATFORM} -I${MORVANTIX_WIDL_INCLUDE} -L${MORVANTIX_WIDL_IMPORTLIBS}
            -h -H ${out}/${name}_i.h -u -U ${out}/${name}_i.c -t -T ${out}/${name}.tlb
            ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
    VERBATIM)
  add_library(${library} STATIC ${out}/${name}_i.c ${out}/${name}_i.h)
  target_include_directories(${library} PUBLIC ${CMAKE_BINARY_DIR}/generated ${out})
  target_link_libraries(${library} PUBLIC uuid)
  add_custom_target(${library}_tlb DEPENDS ${out}/${name}.tlb)
  add_dependencies(${library} ${library}_tlb)
endfunction()
