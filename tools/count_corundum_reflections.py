#!/usr/bin/python3
"""The number of independent reflections of corundum (R -3 c, hexagonal axes
a = 4.758, c = 12.994) between 20 and 120 degrees 2theta for Cu K-alpha1
(1.54056), from cctbx's miller.build_set: the count of records of the
cluster file of examples/al2o3_pm.pcr (tests/end_to_end/test_corundum_clusters.cpp).

Run with /usr/bin/python3; prints the count.
"""
import math

from cctbx import crystal, miller

LAMBDA = 1.540560
cs = crystal.symmetry(unit_cell=(4.758, 4.758, 12.994, 90, 90, 120), space_group_symbol="R -3 c")
d_min = LAMBDA / (2 * math.sin(math.radians(60.0)))
d_max = LAMBDA / (2 * math.sin(math.radians(10.0)))
print(miller.build_set(cs, anomalous_flag=False, d_min=d_min).resolution_filter(d_max=d_max).size())
