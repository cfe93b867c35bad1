! Report sections of one multiphase single-crystal pattern written by
! gfortran with the record layouts of the report, for the list that
! tests/refinement/sxtal_mphas/test_qm_sxtal_mphas_report.cpp sets: six
! lines of two phases, one group across the phases with the lambda/2 term
! of phase 1, a line of scale group 2, an observation below its threshold, a
! line of code 0 and a closing line of phase 2.  The sums, R-factors, chi2
! and the RF2 of each phase by its share of every observation are computed
! here from the same values (ff, corr, scales).  Blocks: the final listing
! (@listing), the summary (@summary) and the profile file (@prf).  Each
! block starts with a line "@<name>".
!   gfortran -o /tmp/gen_mphas tools/gen_mphas_report_gfortran.f90 && /tmp/gen_mphas > tests/fixtures/sxtal_mphas/report.txt
program gen_mphas_report
implicit none
integer, parameter :: n = 6
integer :: ph(n), cod(n), hkl(3,n), ord(5)
real :: ff(n), corr(n), fo(n), sg(n), st(n), s(n), f2cal(n), half(n), z(12)
real :: gobs(5), gcal(5), sig(5), stl(5), ds(5)
character(len=60) :: info(5)
character(len=5) :: exc(n)
real(8) :: sf, si, df, di, wi, wd, icalc(2), suma(2), deltak(2), g, ratio, delta
real :: rf2, rf2w, rf, chi2, rb(2)
integer :: i, j, k, neff, nobs, t
character(len=*), parameter :: fmtform = "(' => Pattern:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : '," // &
    "g10.3/ ' =>    RF  -factor : ',g10.3/' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6," // &
    "' with I >',f6.2,' sigma',/,' => Total number of calculated reflections (Lambda)  : ',i8," // &
    "/,' => Total number of calculated reflections (Lambda/2): ',i8)"
ph = (/1, 2, 1, 2, 1, 2/)
cod = (/1, 1, 2, 1, 0, 1/)
hkl = reshape((/1,0,0, 1,1,0, 2,0,0, 2,1,0, 1,1,1, 3,0,0/), (/3,n/))
ff = (/100.0, 50.0, 30.0, 10.0, 0.0, 40.0/)
corr = (/1.0, 0.9, 1.0, 1.0, 1.0, 0.8/)
fo = (/-1.0, 250.0, 70.0, 2.0, 5.0, 60.0/)
sg = (/1.0, 10.0, 4.0, 3.0, 1.0, 3.0/)
st = (/0.10, 0.15, 0.20, 0.22, 0.12, 0.30/)
! Scales: phase 1 groups 1 and 2 are 2 and 1.5, phase 2 is 3; the lambda/2
! fraction of phase 1 is 0.1 and the lambda/2 reflection of line 1 has F2 20.
s = (/2.0, 3.0, 1.5, 3.0, 2.0, 3.0/)
half = 0.0
half(1) = 0.1 * 2.0 * 1.0 * 20.0
info(1) = '(   1   0   0 1  1)(   1   1   0 2  1)'
info(2) = '(   2   0   0 1  2)'
info(3) = '(   2   1   0 2  1)'
info(4) = '(   1   1   1 1  0)'
info(5) = '(   3   0   0 2  1)'
z = 0.0
do i = 1, n
  f2cal(i) = s(i) * corr(i) * ff(i) + half(i)
  exc(i) = '     '
end do
sf = 0; si = 0; df = 0; di = 0; wi = 0; wd = 0; icalc = 0; suma = 0; deltak = 0; g = 0
neff = 0; nobs = 0
do i = 1, n
  g = g + f2cal(i)
  icalc(ph(i)) = icalc(ph(i)) + f2cal(i)
  if (fo(i) < 0.0) cycle
  nobs = nobs + 1
  ratio = 0.0d0
  if (g >= 0.001d0) ratio = fo(i) / g
  do k = 1, 2
    deltak(k) = deltak(k) + abs(1.0d0 - ratio) * icalc(k)
    suma(k) = suma(k) + ratio * icalc(k)
  end do
  delta = fo(i) - g
  exc(i) = ' Excl'
  ds(nobs) = 0.0
  if (fo(i) >= 1.0 * sg(i) .and. cod(i) /= 0) then
    neff = neff + 1
    sf = sf + sqrt(real(fo(i), 8)); si = si + fo(i)
    df = df + abs(sqrt(real(fo(i), 8)) - sqrt(abs(g))); di = di + abs(delta)
    wi = wi + real(fo(i), 8)**2 / real(sg(i), 8)**2
    wd = wd + delta**2 / real(sg(i), 8)**2
    ds(nobs) = real(delta / sg(i))
    exc(i) = '     '
  end if
  gobs(nobs) = fo(i); gcal(nobs) = real(g); sig(nobs) = sg(i); stl(nobs) = st(i)
  icalc = 0; g = 0
end do
rf2 = real(100.0d0 * di / si); rf2w = real(100.0d0 * sqrt(wd / wi)); rf = real(100.0d0 * df / sf)
chi2 = real(wd / (neff - 1))
do k = 1, 2
  rb(k) = real(100.0d0 * deltak(k) / suma(k))
end do

write(*,'(a)') '@listing'
write(*,'(a)') ' --------------------------------------------------'
write(*,'(a,i2)') ' Multiphase integrated intensities for pattern #', 1
write(*,'(a)') ' --------------------------------------------------'
write(*,'(a)') ' => F2cal= scale*Corr*F2'
write(*,'(a)') ' => Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic '
write(*,'(a,a,a,a)') '   h   k   l Code  Phase  dom      F2obs         F2cal      F2cal(mag)', &
    '     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr', &
    '    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz', &
    '         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz'
j = 0
do i = 1, n
  write(*,'(4I4,2I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5,2X,6F12.5,2X,6F12.5)') hkl(:,i), 0, ph(i), cod(i), &
      f2cal(i), 0.0, corr(i), exc(i), st(i), half(i), z
  if (fo(i) >= 0.0) then
    j = j + 1
    write(*,'(28X,2F13.4,14X,F14.4)') gobs(j), gcal(j), ds(j)
  end if
end do
write(*,'(/,a)') '     -----------------------------------------------------'
write(*,'(a,i3)') '     R-Factors and Chi2 for Integrated Intensity Pattern #', 1
write(*,'(a)') '     -----------------------------------------------------'
write(*,fmtform) 1, rf2, rf2w, rf, chi2, neff, 1.0, 5, 1
do k = 1, 2
  write(*,'(a,i3,a,g10.3)') ' => Phase:', k, ':  ''RF2''-factor: ', rb(k)
end do

write(*,'(a)') '@summary'
write(*,'(/,a)') '     -----------------------------------------------------'
write(*,'(a,i3)') '     R-Factors and Chi2 for Integrated Intensity Pattern #', 1
write(*,'(a)') '     -----------------------------------------------------'
write(*,fmtform) 1, rf2, rf2w, rf, chi2, neff, 1.0, 5, 1

write(*,'(a)') '@prf'
write(*,'(a)') ' Two phases'
write(*,'(a)') 'sx_multiphase '
write(*,'(a)') ' Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma   Contributing Reflections (h k l Phase Domain)'
! Ascending sin(theta)/lambda (insertion sort of the five observations).
ord = (/1, 2, 3, 4, 5/)
do i = 2, 5
  t = ord(i); j = i - 1
  do while (j >= 1)
    if (stl(ord(j)) <= stl(t)) exit
    ord(j + 1) = ord(j); j = j - 1
  end do
  ord(j + 1) = t
end do
do i = 1, 5
  j = ord(i)
  write(*,'(F12.5,4F12.2,A)') stl(j), gobs(j), gcal(j), sig(j), ds(j), '    ' // trim(info(j))
end do
end program gen_mphas_report
