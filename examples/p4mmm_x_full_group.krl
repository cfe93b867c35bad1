TITLE P 4/m m m at X = (1/2,0,0): full representations from the database
!  Input file of dravik asking for the physically irreducible representations
!  of the whole space group from the database (Databases/PIR_data.txt of the
!  folder named by QUELMARK): the FULL_GROUP_IR line without numbers is
!  replaced by the block of the database (the file is written beside and
!  renamed, the other lines kept), which the run then reads.  The star of X
!  has the two arms (1/2,0,0) and (0,1/2,0): the eight representations have
!  dimension 2.  Axial vectors (magnetic moments) on one site, 1a.
SPGR P 4/m m m
KVEC 0.5 0 0 X
DRAVI AXI
FULL_GROUP_IR
ATOM Fe Fe 0 0 0
