# MPFR for the deep-zoom libraries. Static where the archives are there, so that kurbo-render,
# which links its other libraries statically, holds no shared MPFR and a program holding
# several deep libraries holds one copy of it; the sanitizer builds link their libraries shared.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPFR REQUIRED IMPORTED_TARGET mpfr)
find_library(KURBO_MPFR_STATIC NAMES libmpfr.a)
find_library(KURBO_GMP_STATIC NAMES libgmp.a)

# kurbo_link_mpfr(target PUBLIC|PRIVATE)
function(kurbo_link_mpfr target scope)
    if(KURBO_MPFR_STATIC AND KURBO_GMP_STATIC AND NOT KURBO_SANITIZE)
        target_include_directories(${target} ${scope} ${MPFR_INCLUDE_DIRS})
        target_link_libraries(${target} ${scope} ${KURBO_MPFR_STATIC} ${KURBO_GMP_STATIC})
    else()
        target_link_libraries(${target} ${scope} PkgConfig::MPFR)
    endif()
endfunction()
