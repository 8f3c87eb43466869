# Included after project() in the configures whose programs must run on any Linux of their architecture
# with nothing else installed (the wheels' glimr-replay, the arm64 package's tools): every library a
# target links is taken from its archive, the C and C++ runtimes included, so a library that a program
# comes to need is linked the same way without naming it here.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
add_link_options(-static)
