! Report sections of one integrated-intensity pattern written by gfortran
! with the record layouts of the reports, for the data that
! tests/refinement/single_xtal/test_qm_single_xtal_report.cpp sets: phase 1
! with three single-crystal reflections (the third below its threshold),
! phase 2 with two.  Blocks: the cycle report of phase 1 in the listing
! (@cycle), the final listing of phase 1 (@final_listing), the summary after
! the final calls of both phases (@final_summary), the profile list of
! phase 1 (@prf) and the file of badly fitted reflections (@bad_refl, one
! block per phase).  Each block starts with a line "@<name>".
!   gfortran -o /tmp/gen_integ tools/gen_integ_report_gfortran.f90 && /tmp/gen_integ > tests/fixtures/single_xtal/report.txt
program gen_integ_report
implicit none
real :: ff1(3), fo1(3), sg1(3), st1(3), ff2(2), fo2(2), sg2(2), st2(2)
integer :: h1(3,3), h2(3,2)
real :: rf2(2), rf2w(2), rf(2), chi2(2), z(12)
integer :: neff(2)
character(len=*), parameter :: mag = '    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz'
character(len=*), parameter :: miv = '         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz'
integer :: i, p
ff1 = (/100.0, 64.0, 25.0/); fo1 = (/110.0, 60.0, 2.0/); sg1 = (/5.0, 4.0, 3.0/); st1 = (/0.3, 0.1, 0.2/)
h1 = reshape((/1,0,1, 0,1,1, 2,0,0/), (/3,3/))
ff2 = (/50.0, 40.0/); fo2 = (/30.0, 41.0/); sg2 = (/2.0, 1.0/); st2 = (/0.25, 0.35/)
h2 = reshape((/1,1,1, 2,0,1/), (/3,2/))
z = 0.0
call factors(ff1(1:2), fo1(1:2), sg1(1:2), sqrt(fo1(1)) + sqrt(fo1(2)), fo1(1) + fo1(2), rf2(1), rf2w(1), rf(1), chi2(1))
call factors(ff2, fo2, sg2, sqrt(fo2(1)) + sqrt(fo2(2)), fo2(1) + fo2(2), rf2(2), rf2w(2), rf(2), chi2(2))
neff = 2
write(*,'(a)') '@cycle'
call layout_s(1)
write(*,'(a)') '@final_listing'
write(*,'(a)') ' => F2cal= scale*Corr*F2'
write(*,'(4a)') '   h   k   l ivk   cod      F2obs         F2cal      F2cal(mag)', &
    '     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr', mag, miv
write(*,'(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)') h1(:,1), 0, 1, fo1(1), ff1(1), 0.0, &
    (fo1(1) - ff1(1)) / sg1(1), 1.0, '     ', st1(1), 0.0, z
write(*,'(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)') h1(:,2), 0, 1, fo1(2), ff1(2), 0.0, &
    (fo1(2) - ff1(2)) / sg1(2), 1.0, '     ', st1(2), 0.0, z
write(*,'(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)') h1(:,3), 0, 1, fo1(3), ff1(3), 0.0, &
    0.0, 1.0, ' Excl', st1(3), 0.0, z
call banner()
call layout_s(1)
write(*,'(a)') '@final_summary'
call banner()
call layout_s(1)
call banner()
call layout_s(2)
write(*,'(a)') '@prf'
write(*,'(a)') ' Report test'
write(*,'(2a)') ' Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv', &
    '        Additional information            '
write(*,'(f12.5,4f12.2,3i4,i5,a)') st1(2), fo1(2), ff1(2), sg1(2), (fo1(2) - ff1(2)) / sg1(2), h1(:,2), 0, ''
write(*,'(f12.5,4f12.2,3i4,i5,a)') st1(1), fo1(1), ff1(1), sg1(1), (fo1(1) - ff1(1)) / sg1(1), h1(:,1), 0, ''
write(*,'(a)') '@bad_refl'
do p = 1, 2
  write(*,'(a)') '  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)'
  write(*,'(a)') '  ------------------------------------------------------------'
  write(*,'(2a)') '  => PCR-file:', 'xx.pcr'
  write(*,'(a,i3,a,i3)') '  => Pattern:', 1, '   Phase:', p
  write(*,'(a)') '  => F2cal= scale*Corr*F2'
  write(*,'(a)') '   h   k   l ivk   cod      F2obs         F2cal       Dif/sig   '
  if (p == 1) then
    write(*,'(4i4,i6,2f13.4,f14.4)') h1(:,1), 0, 1, fo1(1), ff1(1), (fo1(1) - ff1(1)) / sg1(1)
  else
    write(*,'(4i4,i6,2f13.4,f14.4)') h2(:,1), 0, 1, fo2(1), ff2(1), (fo2(1) - ff2(1)) / sg2(1)
  end if
end do
contains
subroutine factors(ff, fo, sg, sumif, sumif2, rf2, rf2w, rf, chi2)
  real, intent(in) :: ff(2), fo(2), sg(2), sumif, sumif2
  real, intent(out) :: rf2, rf2w, rf, chi2
  real :: srf, srf2, sw, swo, w, d
  integer :: j
  srf = 0; srf2 = 0; sw = 0; swo = 0
  do j = 1, 2
    d = fo(j) - ff(j)
    w = 1.0 / (sg(j) * sg(j))
    srf = srf + abs(sqrt(fo(j)) - sqrt(abs(ff(j))))
    srf2 = srf2 + abs(d)
    sw = sw + w * d * d
    swo = swo + w * fo(j) * fo(j)
  end do
  rf2 = 100.0 * srf2 / sumif2
  rf = 100.0 * srf / sumif
  rf2w = 100.0 * sqrt(sw / swo)
  chi2 = sw / 2.0
end subroutine
subroutine banner()
  write(*,'(a)') ''
  write(*,'(a)') '     -----------------------------------------------------'
  write(*,'(a,i3)') '     R-Factors and Chi2 for Integrated Intensity Pattern #', 1
  write(*,'(a)') '     -----------------------------------------------------'
end subroutine
subroutine layout_s(p)
  integer, intent(in) :: p
  write(*,'(a,i3)') ' => Phase:', p
  write(*,'(a,g10.3)') ' =>    RF2 -factor : ', rf2(p)
  write(*,'(a,g10.3)') ' =>    RF2w-factor : ', rf2w(p)
  write(*,'(a,g10.3)') ' =>    RF  -factor : ', rf(p)
  write(*,'(a,g10.3)') ' =>    Chi2(Intens): ', chi2(p)
  write(*,'(a,i6,a,f6.2,a)') ' =>  N_eff Reflect.: ', neff(p), ' with I >', 1.0, ' sigma'
end subroutine
end program
