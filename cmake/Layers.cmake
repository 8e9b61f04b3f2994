# The folders of the library as a stack, from the bottom. A folder includes only itself and the
# folders before it in this list, and its static library links only those. The build reads this
# list (CMakeLists.txt) and so does the include check (cmake/CheckLayers.cmake); a folder
# without sources is skipped by the build.
set(MC_LAYERS
  platform     # our stand-ins for the platform services
  imex         # our import/export library (libimexcore.so), built on the platform layer only
  plugins      # its parser plug-ins (the LandXML reader)
  foundation   # memory library, utilities, block container of the data files
  xmldoc       # XML document layer and the site configuration document
  units        # units and display settings, position log
  geometry     # coordinates, geodesy, transformations, elements, quadtrees
  surfaces     # surface base and kinds: TIN, plane, grids, drill patterns
  roads        # the road surface, its evaluator, its plan-line index
  anysurface   # what works on any surface kind: holder, surface iterator, cut/fill TIN
  project      # the project model and file
  datafiles    # line-work and point files
  designimport # the design import
  machinexml   # machine configuration documents
  ui           # user-interface classes
)
