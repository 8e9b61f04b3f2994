# The conversions are timed beside GeographicLib's in the same run; it is linked into the
# benchmark only, never into the library.
target_link_libraries(bench_geodesy PRIVATE GeographicLib)
