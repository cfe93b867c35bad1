! The block "ANALYSIS OF THE REFINEMENT" of the summary file for the small
! refinement of tests/refinement/final/test_qm_sumarize.cpp, computed and
! written by gfortran in single precision with the record layouts of the
! block: a 2theta pattern (20 to 50 degrees, step 0.02, lambda 1.5406) of
! one phase (12 operators, V = 254.8) with four reflections, one alone at
! 25 degrees (FWHM 0.15) and three at 40, 40.04 and 40.08 (FWHM 0.2) that
! overlap; every point reaches all four reflections; the observed counts
! are 0 (so that the Poisson draws of the expected residual give 0 whatever
! the generator) and the calculated profile is 10 everywhere.  Refined: the
! zero (global), the scale and U (profile), one Biso (intensity).
! Rp 8.5, cRp 12.25, d1 50000, qq1 20000, chi2 2.5, SCOR 1.75, num1 1400,
! es2 3; the intensity chi-square sum of the phase 120, Bragg R 4.2, RF 3.1.
! A reflection counts x / (sum of the x of the reflections within p FWHM
! of it, itself included), x = 1 for a single phase.
!   gfortran -ffree-line-length-none -o /tmp/gen_ana tools/gen_analysis_block_gfortran.f90 && /tmp/gen_ana > tests/fixtures/final_files/analysis_block.txt
program gen_analysis_block
implicit none
integer, parameter :: nr = 4, npts = 1501
real :: pos(nr) = (/25.0, 40.0, 40.04, 40.08/), fw(nr) = (/0.15, 0.2, 0.2, 0.2/)
real :: lev(3) = (/1.0, 0.5, 0.25/)
real :: lam = 1.5406, vol = 254.8, step = 0.02, chi = 2.5
real :: t(3), en(3), a, x, fsum, favg, fstep, s1, s2, dd1, dd2, q1, q2, opt, pes, ecl
real :: q, dq, delta, ddd, dof(3), c(3), scott(3), scp(3), escor(3), region(4), pawley
integer :: i, j, l, ng, npf, nint, pnum, q4, ncount
real, parameter :: pi = 3.14159265
t = 0.0; fsum = 0.0; ncount = 0
do i = 1, nr
  fsum = fsum + fw(i); ncount = ncount + 1
  do l = 1, 3
    a = 0.0
    do j = 1, nr
      if (pos(j) >= pos(i) - lev(l)*fw(i) .and. pos(j) <= pos(i) + lev(l)*fw(i)) a = a + 1.0
    end do
    a = max(a, 1.0)
    t(l) = t(l) + 1.0/a
  end do
end do
en = t
favg = fsum/real(ncount); fstep = favg/step
s1 = 2.0*sind(0.5*pos(1))/lam; dd1 = 1.0/s1
s2 = 2.0*sind(0.5*pos(nr))/lam; dd2 = 1.0/s2
q4 = npts/4
region(1) = -10.0*q4; region(2) = -10.0*q4; region(3) = -10.0*q4; region(4) = -10.0*(npts - 3*q4)
ng = 1; npf = 2; nint = 1
opt = t(3)/real(max(nint,1)); pes = t(1)/real(max(nint,1)); ecl = t(2)/real(max(nint,1))
q = 4.0*pi*sind(0.5*pos(1))/lam
dq = 0.1096622*fw(1)*cosd(0.5*pos(1))/lam
ddd = 100.0*dq/q
delta = 19.739208*12.0/(vol*q*q)
do l = 1, 3
  dof(l) = max(1.0, en(l) - real(nint))
  c(l) = 120.0/dof(l)
end do
pnum = int(real(ng - 1400 + npf) + 3.0)
do l = 1, 3
  scott(l) = abs(real(pnum)/(t(l) - real(nint)) + 1.0)
  scp(l) = sqrt(c(l)/chi)
  escor(l) = sqrt(scott(l)/chi)
end do
pawley = sqrt(fstep)

write(*,'(/,/,a)') '       ----------------------------------------------------'
write(*,'(a,i2,a)') '       -    ANALYSIS OF THE REFINEMENT FOR PATTERN # ', 1, '   -'
write(*,'(a,/,/)') '       ----------------------------------------------------'
write(*,'(a,/)') ' => GLOBAL INDICATORS:'
write(*,'(a)') '    The first and last reflections appears at:'
write(*,'(a,2f14.3)') '    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ', pos(1), pos(nr)
write(*,'(a,2f10.4)') '    s (angstroms-1) => ', s1, s2
write(*,'(a,2f10.4)') '    D (angstroms  ) => ', dd1, dd2
write(*,'(a,2f10.4)') '    sin(theta/lamb) => ', 0.5/dd1, 0.5/dd2
write(*,'(a,2f10.4,/)') '    Q (angstroms-1) => ', 2.0*pi/dd1, 2.0*pi/dd2
write(*,'(2(a,f8.4))') '    The average FWHM is: ', favg, '  Fwhm(av)/step = ', fstep
write(*,'(/,a,4f11.2,a,/,a,f11.2,/)') ' => Sum(Yiobs-Yical): ', region, ' <- Four regions', '            Total ->  ', sum(region)
write(*,'(a,f8.2,a,f8.2)') '  Expected Rp (background uncorrected): ', 0.0, ' Observed-> ', 8.5
write(*,'(a,f8.2,a,f8.2)') '  Expected cRp(background   corrected): ', 0.0, ' Observed-> ', 12.25
write(*,'(a)') '  (the Poisson draws of the expected values take the random seed 1)'
! The expected Rp is 0: the ratio Rp/Exp has no value.
write(*,'(a)') '  -> Ratio Rp/Exp=cRp/cExp:     n.d.'
write(*,'(a,f8.2)') '  Weighted Average Bragg R-factor: ', 4.2
write(*,'(a,f8.2)') '  Weighted Average      RF-factor: ', 3.1
write(*,'(a,f8.2,/)') '  Reduced Chi-square : ', chi
write(*,'(a,i6)') ' => Total number of "independent" reflections: ', ncount
write(*,'(a,/,3(a,f6.1,/))') '    Effective number (account for resolution) of reflections: ', &
  '                      at level p=1.00  :', t(1), '                      at level p=0.50  :', t(2), &
  '                      at level p=0.25  :', t(3)
write(*,'(a,/,a,/,a,/,/,a,/,/,a,/)') '    A reflection contributes as x/(x+nearest), where "x"  ', &
  '    is the fraction of the total area of the current phase and ', &
  '   "nearest" is the number of adjacent reflections verifying the formula:', &
  '    Postn-p*FWHM <= Postn(adjacent) <= Postn+p*FWHM ', '   "nearest" is weighted by the corresponding "x(s)" '
write(*,'(3(a,i6,/),a)') ' =>             Number of global  refined parameters: ', ng, &
  '                Number of profile refined parameters: ', npf, '    Number of intensity-affecting refined parameters: ', nint, &
  '      (Preferred orientation belongs to this class)   '
write(*,'(/,a,3(/,a,f6.1))') ' => (Effective Number of reflections)/(Number of intensity parameters)= refni', &
  '      Ratio ( Optimistic view,p=0.25): ', opt, '      Ratio (Pessimistic view,p=1.00): ', pes, &
  '      Ratio (   Eclectic view,p=0.50): ', ecl
write(*,'(/,a,/)') ' => PHASE DEPENDENT INDICATORS:'
write(*,'(a)') ' => Positions and FWHM of the sharpest reflection'
write(*,'(/,a,/)') '     Phase  2Theta/TOF  FWHM     Q       DQ      Delta   Dd/d(%)'
write(*,'(i8,2x,f9.2,f9.4,f9.4,2f9.5,f7.3)') 1, pos(1), fw(1), q, dq, delta, ddd
write(*,'(/,a,/,a,/)') '   Q ,DQ(FWHM in Q-space) and Delta are given in 1/angstroms', &
  ' Delta is the expected step between consecutive reflections at Q'
write(*,'(a)') ' Phase    %Cont  Nintdp  Nprofp   Nref      Enref(Effective)'
write(*,'(a)') '                                         R:p=1  R:p=1/2  R:p=1/4'
write(*,'(1x,i5,f8.2,3i8,3f8.2)') 1, 100.0, nint, npf, ncount, en
write(*,'(38x,3f8.2)') en/real(max(nint,1))
write(*,'(7(a,/))') '  Where:', '  %Cont: percentage of the total integrated intensity (100x)', &
  ' Nintdp: Number of intensity-affecting refined parameters', ' Nprofp: Number of profile refined parameters', &
  '   Nref: Number "independent" contributing reflections', '  Enref: Effective Number of reflections for each p-value', &
  'R:p=1/n: Ratio Enref(Effective)/Nintdp <- "Solvability Index" '
write(*,'(/,a,/)') ' => ANALYSIS OF STANDARD DEVIATIONS'
write(*,'(a,i2,a,3f16.2)') '    Phase: ', 1, ' Degrees of freedom for p=1, 1/2, 1/4: ', dof
write(*,'(a,a,3f16.2)') '             ', ' Chi2 based on integrated intensities: ', c
write(*,'(a,a,3f8.2)') '             ', ' Calculated with Scott''S FORMULA     : ', scott
write(*,'(/,a,/,a,/,a,/,a)') ' => Standard deviations concern the PRECISION of parameters and', &
  '    represent ACCURACY only if there is no systematic errors', &
  '    A better estimate of the accuracy of structural parameters', &
  '    is obtained multiplying sigmas by the parameter SCOR'
write(*,'(a,f8.4,a)') ' -> SCOR = ', 1.75, ' { Berar''S FORMULA}'
write(*,'(a,f8.4,a)') ' -> SCOR = ', pawley, ' {Pawley''S FORMULA}'
write(*,'(a)') ' -> Application of modified Scott''S FORMULA'
write(*,'(a,3f16.2)') '    SCOR(p=1,1/2,1/4) = ', scp
write(*,'(a,3f12.4)') '    SCOR(expected Si) = ', escor
write(*,'(a,/,a)') '   Warning! Do not take into account Scott''S SCOR', '            These indicators are under test....'
write(*,'(/,a,/)') ' => ANALYSIS OF CORRELATED PARAMETERS '
write(*,'(a,i4,/)') '  -> The number of correlated parameters is :', 0
! Eclectic ratio below 4: one warning, so no verdict line.
write(*,'(a,/,a,/,a)') ' => WARNING!:', '  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint', &
  '  your intensity-affecting parameters could be rather inaccurate !'
write(*,'(a)') ' => n.d.: not determined (no reflection counted, an observed sum of zero, an effective number equal &
  &to the number of intensity parameters, or a reduced chi-square of zero)'
end program gen_analysis_block
