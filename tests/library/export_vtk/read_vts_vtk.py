"""Reads a .vts file with VTK's XML structured-grid reader and prints what it
found, for the tests of krsl_export_vtk:

  dims <nx> <ny> <nz>
  points <count>
  scalars <name of the active point scalars, - for none>
  point <x> <y> <z> <density>      one line per point, in VTK's order

Each value is printed as the exact decimal of its 32-bit real (repr of the
float32 widened to float64), so the test can compare bit for bit.
"""
import sys

import vtk

reader = vtk.vtkXMLStructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
grid = reader.GetOutput()
dims = grid.GetDimensions()
print('dims %d %d %d' % dims)
n = grid.GetNumberOfPoints()
print('points %d' % n)
data = grid.GetPointData()
scalars = data.GetScalars()
print('scalars %s' % (scalars.GetName() if scalars is not None else '-'))
density = data.GetArray('density')
pts = grid.GetPoints()
for i in range(n):
    x, y, z = pts.GetPoint(i)
    print('point %r %r %r %r' % (x, y, z, density.GetValue(i)))
