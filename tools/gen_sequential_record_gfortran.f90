! The record of a sequential run (".seq") written by gfortran with the
! record layouts, for the run that
! tests/refinement/final/test_qm_final_files.cpp makes: data file
! data/al2o3, two refined parameters, one pattern and one phase (Bragg R
! 4 %, RF 2 %, volume 254.8 with variance 0.0004, fraction 100 %), the
! third run of the process, 295.5 K and run number 1234, chi2 1.875; and
! the PARVAL line of 30 patterns (T = 10 i, run number 100 + i), which
! continues on a second line after 25 pairs.  Blocks start with "@<name>".
!   gfortran -o /tmp/gen_seq tools/gen_sequential_record_gfortran.f90 && /tmp/gen_seq > tests/fixtures/final_files/sequential_record.txt
program gen_sequential_record
implicit none
real :: v(2) = (/0.0025, 4.7587/), sv(2) = (/1.5e-5, 0.0002/)
character(len=50) :: nam(2)
integer :: k
nam(1) = 'Scale_ph1_pat1'; nam(2) = 'Cell_A_ph1_pat1'
write(*,'(a)') '@record'
write(*,'(a)') 'NEW_REFINEMENT       '//'data/al2o3'
write(*,'(a,i5)') 'NUMPAR ', 2
write(*,'(a,i5)') 'N_PATT ', 1
write(*,'(a,i5)') 'NPHASE ', 1
write(*,'(a,i5,2x,25(f10.4,i9))') 'PARVAL ', 3, 295.5, 1234
write(*,'(a,g17.6)') 'GLOBAL_CHI_2 ', 1.875
write(*,'(i6,a,2g18.8)') 1, '         R_Bragg(%):', 4.0, 2.0
write(*,'(i6,a,2g18.8)') 1, '   Unit_Cell_Volume:', 254.8, sqrt(0.0004)
write(*,'(i6,a,2g18.8)') 1, '    Weight_Fraction:', 100.0, 0.0
do k = 1, 2
  write(*,'(i6,a,2g18.8)') k, adjustr(nam(k)), v(k), sv(k)
end do
write(*,'(a)') '@parval30'
write(*,'(a,i5,2x,25(f10.4,i9))') 'PARVAL ', 0, (10.0*k, 100+k, k=1,30)
end program gen_sequential_record
