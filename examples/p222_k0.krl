TITLE P 2 2 2 at k = 0: four one-dimensional representations
!  Input file of dravik: the space group, the propagation vector with the
!  label of its point of the Brillouin zone, axial vectors (magnetic
!  moments), and one site in a general position.
SPGR P 2 2 2
KVEC 0 0 0 GM
DRAVI AXI
ATOM Fe Fe 0.12 0.25 0.33
