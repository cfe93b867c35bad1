! Report sections of one phase of a Laue pattern written by gfortran with
! the record layouts of the report, for the data that
! tests/refinement/laue/test_qm_laue_report.cpp sets: phase 12 (a negative
! packed code) with five measured reflections: a summation group of a
! reflection and its harmonic (3 -2 1 at 1.2 A with 6 -4 2 at 0.6 A), a
! satellite of scale group 2 with the extreme indices -128 0 127, one below
! its threshold and one excluded by its code.  Blocks: the cycle report in
! the listing (@cycle), the final listing (@final_listing), the summary of
! the final call (@final_summary), the profile list (@prf), the block of
! the file of badly fitted reflections (@bad_refl) and the correction file
! (@corrections).  Each block starts with a line "@<name>".
!   gfortran -o /tmp/gen_laue tools/gen_laue_report_gfortran.f90 && /tmp/gen_laue > tests/fixtures/laue/report.txt
program gen_laue_report
implicit none
integer :: h(3,5), ivk(5), cod(5)
real :: ff(5), cr(5), fo(5), sg(5), st(5), wl(5), sc(5), ic(5), gcal, ds2, ds3
real :: rf2, rf2w, rf, chi2, rf_f, rf2_f, rf2w_f, rf_s, rf2_s, rf2w_s, sumif2w, sumif2w_f, sumif2w_s
character(len=*), parameter :: fmtform = "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : '," // &
    "g10.3/ ' =>    RF  -factor : ',g10.3/' =>    Chi2(Intens): ',g10.3)"
character(len=*), parameter :: r1 = '(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,a)'
character(len=*), parameter :: r2 = '(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5)'
integer :: i
h = reshape((/3,-2,1, 6,-4,2, -128,0,127, 1,1,0, 2,0,0/), (/3,5/))
ivk = (/0, 0, 1, 0, 0/); cod = (/1, 1, 2, 1, 0/)
ff = (/50.0, 20.0, 10.0, 5.0, 7.0/); cr = (/0.8, 1.5, 1.0, 1.0, 1.0/)
fo = (/-1.0, 150.0, 32.0, 3.0, 40.0/); sg = (/1.0, 5.0, 2.0, 2.0, 2.0/)
st = (/0.25, 0.5, 0.45, 0.1, 0.2/); wl = (/1.2, 0.6, 0.9, 1.5, 1.1/)
sc = (/2.0, 2.0, 3.0, 2.0, 2.0/)
do i = 1, 4
  ic(i) = sc(i) * cr(i) * ff(i)
end do
ic(5) = 0.0
gcal = ic(1) + ic(2)
ds2 = (fo(2) - gcal) * sqrt(1.0 / (sg(2) * sg(2)))
ds3 = (fo(3) - ic(3)) * sqrt(1.0 / (sg(3) * sg(3)))
rf2 = 100.0 * (abs(fo(2) - gcal) + abs(fo(3) - ic(3))) / 182.0
sumif2w_f = fo(2) * fo(2) / (sg(2) * sg(2)); sumif2w_s = fo(3) * fo(3) / (sg(3) * sg(3))
sumif2w = sumif2w_f + sumif2w_s
rf2w = 100.0 * sqrt((ds2 * ds2 + ds3 * ds3) / sumif2w)
rf = 100.0 * (abs(sqrt(fo(2)) - sqrt(abs(gcal))) + abs(sqrt(fo(3)) - sqrt(abs(ic(3))))) / (sqrt(150.0) + sqrt(32.0))
chi2 = (ds2 * ds2 + ds3 * ds3) / 2.0
rf_f = 100.0 * abs(sqrt(fo(2)) - sqrt(abs(gcal))) / sqrt(150.0)
rf2_f = 100.0 * abs(fo(2) - gcal) / 150.0
rf2w_f = 100.0 * sqrt(ds2 * ds2 / sumif2w_f)
rf_s = 100.0 * abs(sqrt(fo(3)) - sqrt(abs(ic(3)))) / sqrt(32.0)
rf2_s = 100.0 * abs(fo(3) - ic(3)) / 32.0
rf2w_s = 100.0 * sqrt(ds3 * ds3 / sumif2w_s)
write(*,'(a)') '@cycle'
write(*,fmtform) 12, rf2, rf2w, rf, chi2
write(*,'(a)') '@final_listing'
write(*,'(a,/,a,a)') ' => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2', &
    '   h   k   l ivk   cod      Iobs         Ical       Ical(mag)', &
    '     Dif/sig  Flux.Ext.Abs.Eff    Sinthet/lamb     Lambda '
write(*,r1) h(:,1), ivk(1), cod(1), ic(1), 0.0, cr(1), '     ', st(1), wl(1), '  setA harmonic'
write(*,r2) h(:,2), ivk(2), cod(2), fo(2), ic(2), 0.0, ds2, cr(2), '     ', st(2), wl(2)
write(*,r2) h(:,3), ivk(3), cod(3), fo(3), ic(3), 0.0, ds3, cr(3), '     ', st(3), wl(3)
write(*,r2) h(:,4), ivk(4), cod(4), fo(4), ic(4), 0.0, 0.0, cr(4), ' Excl', st(4), wl(4)
write(*,r2) h(:,5), ivk(5), cod(5), fo(5), ic(5), 0.0, 0.0, cr(5), ' Excl', st(5), wl(5)
write(*,'(a)') ''
call banner()
write(*,fmtform) 12, rf2, rf2w, rf, chi2
call fundamental_satellite()
write(*,'(a)') '@final_summary'
call banner()
write(*,fmtform) 12, rf2, rf2w, rf, chi2
call fundamental_satellite()
write(*,'(a)') '@prf'
write(*,'(a)') ' Laue report test'
write(*,'(2a)') ' Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv', &
    '        Additional information            '
write(*,'(f12.5,4f12.2,3i4,i5,a)') st(3), fo(3), ic(3), sg(3), ds3, h(:,3), ivk(3), '  setC'
write(*,'(f12.5,4f12.2,3i4,i5,a)') st(2), fo(2), gcal, sg(2), ds2, h(:,2), ivk(2), '  setB'
write(*,'(a)') '@bad_refl'
write(*,'(a)') '  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)'
write(*,'(a)') '  ------------------------------------------------------------'
write(*,'(2a)') '  => PCR-file:', 'xx.pcr'
write(*,'(a,i3,a,i3)') '  => Pattern:', 1, '   Phase:', 12
write(*,'(a,/,a)') '  => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2', &
    '   h   k   l ivk   cod       Iobs          Ical       Dif/sig   '
write(*,'(4i4,i6,2f13.4,f14.4)') h(:,2), ivk(2), cod(2), fo(2), ic(2), ds2
write(*,'(a)') '@corrections'
write(*,'(a)') '   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction'
write(*,'(3i4,5f12.5)') 6, -4, 2, 0.6, 0.9, 1.0, 0.95, 1.0
write(*,'(3i4,5f12.5)') -128, 0, 127, 0.9, 0.7, 1.0, 0.85, 0.98
write(*,'(3i4,5f12.5)') 3, -2, 1, 1.2, 0.5, 1.0, 0.75, 1.0
contains
subroutine banner()
  write(*,'(a)') '     -----------------------------------------------------'
  write(*,'(a,i3)') '     R-Factors and Chi2 for Integrated Intensity Pattern #', 1
  write(*,'(a)') '     -----------------------------------------------------'
end subroutine
subroutine fundamental_satellite()
  write(*,'(a,g10.3)') ' =>    RF2 - fundamental reflections: ', rf2_f
  write(*,'(a,g10.3)') ' =>    RF  - fundamental reflections: ', rf_f
  write(*,'(a,g10.3)') ' =>    RF2w- fundamental reflections: ', rf2w_f
  write(*,'(a,g10.3)') ' =>    RF2 - satellite   reflections: ', rf2_s
  write(*,'(a,g10.3)') ' =>    RF  - satellite   reflections: ', rf_s
  write(*,'(a,g10.3)') ' =>    RF2w- satellite   reflections: ', rf2w_s
end subroutine
end program
