TITLE Benzene in a small orthorhombic cell: one rigid molecule
!  The molecule is placed by its centre (fractional coordinates) and three
!  polar angles (PHI, THE, CHI, degrees); its atoms are a Z-matrix: the
!  distance to atom N1, the bond angle with N1 and N2 and the torsion angle
!  with N1, N2 and N3.  A regular ring: C-C 1.39 A, C-H 1.09 A, angles of
!  120 degrees, a flat ring (torsions 0) with its hydrogens trans (180).
Cell    7.0000   8.0000   9.0000   90.000   90.000   90.000
Spgr  P 1
!
!     Name     Atoms  Coordinates
MOLEX   12  benzene  Z
!    Xc      Yc      Zc      Phi     Theta   Chi   TypeAngles TypeThermal
   0.5000  0.5000  0.5000   10.000  20.000  30.000   P   N
   0 0 0 0 0 0     ! refinement codes of the centre and the angles
!Atom  Type  distance  Bond-Angle  Torsion   N1  N2  N3   Biso   Occ
C1     C      0.000    0.000    0.000    0   0   0    3.0   1.0
C2     C      1.390    0.000    0.000    1   0   0    3.0   1.0
C3     C      1.390  120.000    0.000    2   1   0    3.0   1.0
C4     C      1.390  120.000    0.000    3   2   1    3.0   1.0
C5     C      1.390  120.000    0.000    4   3   2    3.0   1.0
C6     C      1.390  120.000    0.000    5   4   3    3.0   1.0
H1     H      1.090  120.000  180.000    1   2   3    4.0   1.0
H2     H      1.090  120.000  180.000    2   3   4    4.0   1.0
H3     H      1.090  120.000  180.000    3   4   5    4.0   1.0
H4     H      1.090  120.000  180.000    4   5   6    4.0   1.0
H5     H      1.090  120.000  180.000    5   6   1    4.0   1.0
H6     H      1.090  120.000  180.000    6   1   2    4.0   1.0
