! The inputs of other structure programs written by gfortran with the record
! layouts of their writers, for the data that
! tests/refinement/export/test_qm_util_out_programs.cpp sets in the data
! model (the run code abc, the title "COMM Test phase"):
!  - layout1_i4mmm.sch, layout2_i4mmm.sch: the drawing file of a phase in
!    I 4/m m m (centric, I lattice) with the labels Ba, Fe12, O3, Si, its
!    phase name cut at 70 characters; the operators are the first eight of
!    the group as the library lists them (the data, not the layout);
!  - c2c.inp: the Fourier-program template of a phase in C 1 2/c 1 with
!    Fou 3, each atom's chemical occupancy (stored occupancy over its
!    site's share m/M of the general position);
!  - corundum.spf, corundum_edma.input: the charge-flipping and density
!    inputs of corundum, its 36 operators as the library writes them (the
!    data), the commas of each made two blanks in a line of 48 characters,
!    the atoms per cell the stored occupancies times M, rounded.
!   gfortran -o /tmp/gen_structure_inputs tools/gen_structure_inputs_gfortran.f90 && (cd tests/fixtures/structure_inputs && /tmp/gen_structure_inputs)
program gen_structure_inputs
implicit none
character(len=164) :: phsnm
character(len=20) :: symb
character(len=6) :: lab(4)
character(len=150) :: title
character(len=19) :: symla(7)
real :: cell(6), xa(3,4)
integer :: rot(3,3,8), k, r, i
real :: tr3(3)
character(len=4) :: l4
character(len=3) :: number
character(len=2) :: element
character(len=50) :: ops(36)
character(len=48) :: line
character(len=8) :: ctext
character(len=80) :: comp
real :: cnt(2), occ(3), xc(3,3), m
integer :: site(3)
character(len=6) :: clab(3)

symla = (/ 'X, Y, Z            ', 'X, 1/2+Y, 1/2+Z    ', '1/2+X, Y, 1/2+Z    ', &
           '1/2+X, 1/2+Y, Z    ', '1/2+X, 1/2+Y, 1/2+Z', '1/3+X, 2/3+Y, 2/3+Z', &
           '2/3+X, 1/3+Y, 1/3+Z' /)
title = 'COMM Test phase'

! ---------------------------------------------------------------- drawing file
phsnm = 'Layer compound ' // repeat('n', 80)
symb = 'I 4/m m m'
cell = (/ 3.9, 3.9, 12.5, 90.0, 90.0, 90.0 /)
lab = (/ 'Ba    ', 'Fe12  ', 'O3    ', 'Si    ' /)
xa = reshape((/ 0.0, 0.0, 0.0,  0.0, 0.5, 0.25,  0.0, 0.0, 0.35,  0.0, 0.5, 0.0 /), (/ 3, 4 /))
! x,y,z; -y,x,z; -x,-y,z; y,-x,z; -x,y,z; y,x,z; x,-y,z; -y,-x,z (rows)
rot = 0
call setrot(1, (/ 1,0,0, 0,1,0, 0,0,1 /))
call setrot(2, (/ 0,-1,0, 1,0,0, 0,0,1 /))
call setrot(3, (/ -1,0,0, 0,-1,0, 0,0,1 /))
call setrot(4, (/ 0,1,0, -1,0,0, 0,0,1 /))
call setrot(5, (/ -1,0,0, 0,1,0, 0,0,1 /))
call setrot(6, (/ 0,1,0, 1,0,0, 0,0,1 /))
call setrot(7, (/ 1,0,0, 0,-1,0, 0,0,1 /))
call setrot(8, (/ 0,-1,0, -1,0,0, 0,0,1 /))
tr3 = 0.0

open(unit=18, file='layout1_i4mmm.sch', status='replace', action='write')
write(18, '(a,a70)') 'TITL ', phsnm
write(18, '(a,a20)') 'Remark: ', symb
write(18, '(a,6f10.4)') 'CELL ', cell
write(18, '(a,1x,a,1x,3f10.5)') ('ATOM', lab(i), xa(:,i), i = 1, 4)
do k = 1, 8
  write(18, '(a,3(f12.6,3i4))') 'SYMM ', (tr3(r), rot(r,1,k), rot(r,2,k), rot(r,3,k), r = 1, 3)
end do
write(18, '(a)') 'DUPL  1-X,1-Y,1-Z'          ! centric
write(18, '(a,a)') 'DUPL ', symla(5)          ! I lattice
write(18, '(a)') 'BOX    0.05  0.05  0.05'
write(18, '(a)') 'ADD'
write(18, '(a)') 'END'
close(18)

open(unit=18, file='layout2_i4mmm.sch', status='replace', action='write')
write(18, '(a,a70,3x,a)') 'TITL ', phsnm, 'I'
write(18, '(a,6f10.4)') 'CELL ', cell
write(18, '(a,a20)') 'SPGR ', symb
write(18, '(a)') 'FORM 4'
write(18, '(a)') 'VIEW 1 0 0'
write(18, '(a)') 'XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20'
write(18, '(a)') 'OCTA 90 10 2.1 0.1'
write(18, '(a)') 'TETR 109 10 1.7 0.36'
write(18, '(a)') 'SHAD -1 '
write(18, '(a)') 'BZRR 3.25 !Put here the correct information'
write(18, '(a)') 'PARA 1 1 1 1 1 1 1 3.3'
write(18, '(a)') 'END'
do i = 1, 4
  l4 = lab(i)(1:4)
  if (index('0123456789', l4(2:2)) > 0) then
    element = l4(1:1); number = l4(2:4)
    write(18, '(a,1x,a,3f10.5)') element(1:1), number, xa(:,i)
  else if (index('0123456789', l4(3:3)) > 0) then
    element = l4(1:2); number = l4(3:4)
    write(18, '(a,1x,a,3f10.5)') element, number(1:2), xa(:,i)
  else
    l4(3:4) = ' 1'
    element = l4(1:2); number = l4(3:4)
    write(18, '(a,1x,a,3f10.5)') element, number(1:2), xa(:,i)
  end if
end do
close(18)

! ---------------------------------------------------------------- Fourier template
cell = (/ 10.0, 8.0, 7.0, 90.0, 100.0, 90.0 /)
clab = (/ 'Si1   ', 'O1    ', 'Oxygen' /)
xc = reshape((/ 0.1, 0.2, 0.3,  0.0, 0.3, 0.25,  0.2, 0.1, 0.4 /), (/ 3, 3 /))
site = (/ 8, 4, 8 /)
m = 8.0
occ = (/ 0.5, 1.0, 0.75 /)                    ! chemical occupancies
symb = 'C 1 2/c 1'
open(unit=21, file='c2c.inp', status='replace', action='write')
write(21, '(a)') '  ! Template file to be used with the program TESSARO'
write(21, '(a)') '  ! Title of the job'
write(21, '(a,2x,a,/)') 'Titl', trim(title(5:150))
write(21, '(a)') '  ! Cell parameters'
write(21, '(a,2x,6f10.4,/)') 'Cell', cell
write(21, '(a)') '  ! Atoms in the asymmetric unit '
! stored occupancy occ*site/M, over the site's share site/M
write(21, '(a,a,4f10.5)') ('Atom  ', clab(i), xc(:,i), (occ(i)*real(site(i))/m) / (real(site(i))/m), i = 1, 3)
write(21, '(/,a)') '  ! Space group symbol'
write(21, '(a,a,/)') 'Spgr ', symb
write(21, '(a)') '  ! Type of Fourier synthesis '
write(21, '(a,/)') 'Fourier Fobs '
write(21, '(a)') '  ! Name of the Fourier-reflection file'
write(21, '(a,a,/)') 'File  fou ', 'abc.fou'
write(21, '(a)') '  ! Format of the Fourier-reflection file'
write(21, '(a,/)') 'Form    h k l   A  B  fo '
write(21, '(a)') '  ! List distances'
write(21, '(a,/)') 'List   dist  0.6  2.6'
write(21, '(a)') '  ! Standard output binary file'
write(21, '(a,/)') 'File   bin'
write(21, '(a)') '  ! Peak search '
write(21, '(a,i3,/)') 'Scan ', max(5, 3)
write(21, '(a)') '  ! End of file'
write(21, '(a)') 'End '
close(21)

! ---------------------------------------------------------------- charge flipping and density
cell = (/ 4.7589, 4.7589, 12.991, 90.0, 90.0, 120.0 /)
ops = (/ character(len=50) :: 'x,y,z', '-y,x-y,z', '-x+y,-x,z', '-y,-x,z+1/2', '-x+y,y,z+1/2', 'x,x-y,z+1/2', &
  '-x,-y,-z', 'y,-x+y,-z', 'x-y,x,-z', 'y,x,-z+1/2', 'x-y,-y,-z+1/2', '-x,-x+y,-z+1/2', &
  'x+2/3,y+1/3,z+1/3', '-y+2/3,x-y+1/3,z+1/3', '-x+y+2/3,-x+1/3,z+1/3', '-y+2/3,-x+1/3,z+5/6', &
  '-x+y+2/3,y+1/3,z+5/6', 'x+2/3,x-y+1/3,z+5/6', '-x+2/3,-y+1/3,-z+1/3', 'y+2/3,-x+y+1/3,-z+1/3', &
  'x-y+2/3,x+1/3,-z+1/3', 'y+2/3,x+1/3,-z+5/6', 'x-y+2/3,-y+1/3,-z+5/6', '-x+2/3,-x+y+1/3,-z+5/6', &
  'x+1/3,y+2/3,z+2/3', '-y+1/3,x-y+2/3,z+2/3', '-x+y+1/3,-x+2/3,z+2/3', '-y+1/3,-x+2/3,z+1/6', &
  '-x+y+1/3,y+2/3,z+1/6', 'x+1/3,x-y+2/3,z+1/6', '-x+1/3,-y+2/3,-z+2/3', 'y+1/3,-x+y+2/3,-z+2/3', &
  'x-y+1/3,x+2/3,-z+2/3', 'y+1/3,x+2/3,-z+1/6', 'x-y+1/3,-y+2/3,-z+1/6', '-x+1/3,-x+y+2/3,-z+1/6' /)
! Al on 12c, O on 18e, fully occupied: stored occupancies 12/36 and 18/36
cnt(1) = 36.0 * (1.0*12.0/36.0)
cnt(2) = 36.0 * (1.0*18.0/36.0)
comp = ' '
write(ctext, '(i4)') nint(cnt(1))
ctext = adjustl(ctext)
write(comp, '(4a)') trim(comp), '  ', 'Al', trim(ctext)
write(ctext, '(i4)') nint(cnt(2))
ctext = adjustl(ctext)
write(comp, '(4a)') trim(comp), '  ', 'O', trim(ctext)

open(unit=31, file='corundum.spf', status='replace', action='write')
write(31, '(a)') '# Superflip input file from Quelmark'
write(31, '(a)') ''
write(31, '(a,a)') 'title ', trim(title(5:150))
write(31, '(a)') 'perform CF'
write(31, '(a)') 'terminal yes'
write(31, '(a)') '# keywords describing the file output'
write(31, '(a)') ''
write(31, '(a)') 'outputfile abc.xplor'
write(31, '(a)') 'outputformat xplor'
write(31, '(a)') ''
write(31, '(a)') '# keywords describing crystallographic data'
write(31, '(a)') ''
write(31, '(a)') 'dimension 3'
write(31, '(a)') 'realdimension 3'
write(31, '(a)') 'voxel  AUTO'
write(31, '(a,6f10.4)') 'cell ', cell
write(31, '(a)') ''
write(31, '(2a)') '# Space group  ', 'R -3 c'
write(31, '(a)') ''
call symmetry_block(31)
write(31, '(a)') ''
write(31, '(a)') '# keywords influencing the algorithm'
write(31, '(a)') ''
write(31, '(a)') 'derivesymmetry yes'
write(31, '(a)') 'searchsymmetry average'
write(31, '(a)') 'delta AUTO'
write(31, '(a)') 'weakratio   0.00'
write(31, '(a)') 'biso        2.500'
write(31, '(a)') 'randomseed  AUTO'
write(31, '(a)') 'maxcycles 10000'
write(31, '(a)') 'normalize no'
write(31, '(2a)') 'composition ', trim(comp)
write(31, '(a)') 'polish yes'
write(31, '(a)') 'coverage yes'
write(31, '(a)') 'convergencemode normal       0.80'
write(31, '(a)') 'expandedlog no'
write(31, '(a)') 'bestdensities 1'
write(31, '(a)') 'repeatmode  1'
write(31, '(a)') ''
write(31, '(a)') '# Reflection list, as intensities (F**2)'
write(31, '(a)') ''
write(31, '(a)') 'dataformat shelx'
write(31, '(2a)') 'fbegin  ', 'abc.fou'
write(31, '(a)') 'endf'
close(31)

open(unit=32, file='corundum_edma.input', status='replace', action='write')
write(32, '(a)') '# EDMA input file from Quelmark'
write(32, '(a)') ''
write(32, '(a,a)') 'title ', trim(title(5:150))
write(32, '(a)') '# keywords describing the file output'
write(32, '(a)') ''
write(32, '(a)') 'inputfile abc.xplor'
write(32, '(a)') 'outputbase abc'
write(32, '(a)') 'export abc_edma.ins'
write(32, '(a)') 'centerofcharge yes'
write(32, '(2a)') 'composition ', trim(comp)
write(32, '(a)') 'numberofatoms composition'
write(32, '(a)') 'plimit 1.5 sigma'
write(32, '(a)') ''
write(32, '(a)') '# keywords describing crystallographic data'
write(32, '(a,6f10.4)') 'cell ', cell
write(32, '(a)') ''
write(32, '(2a)') '# Space group  ', 'R -3 c'
write(32, '(a)') ''
call symmetry_block(32)
close(32)

contains

subroutine setrot(k, rows)
  integer, intent(in) :: k, rows(9)
  integer :: a, b
  do a = 1, 3
    do b = 1, 3
      rot(a, b, k) = rows(3*(a-1) + b)
    end do
  end do
end subroutine setrot

! "symmetry", each operator written into a line of 48 characters whose
! commas become two blanks (the line keeps 48 characters), "endsymmetry".
subroutine symmetry_block(u)
  integer, intent(in) :: u
  integer :: k, j
  write(u, '(a)') 'symmetry'
  do k = 1, 36
    write(line, '(a)') trim(ops(k))
    do
      j = index(line, ',')
      if (j == 0) exit
      line = line(1:j-1) // '  ' // line(j+1:)
    end do
    write(u, '(a)') line
  end do
  write(u, '(a)') 'endsymmetry'
end subroutine symmetry_block

end program gen_structure_inputs
