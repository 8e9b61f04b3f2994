# CGAL's Delaunay triangulation is the peer of the TIN iterator in this benchmark only; the
# library never includes or links it.
find_package(CGAL REQUIRED)
target_link_libraries(bench_tinelevation PRIVATE CGAL::CGAL)
