! Records of the simulated-annealing logs written by gfortran with their
! record layouts, for the data that tests/refinement/sim_anl/test_qm_sim_anl_files.cpp
! sets: one crystal phase of ten components (names of 4 to 28 characters)
! with two temperatures, three sweeps and two kept solutions (the cost
! label of the weighted cost).  Blocks: the
! annealing log (@anl), the configuration log (@cfg), the listing of the
! start, temperature and best-configuration reports (@out), the animation
! file of the crystal phase with two frames (@snl) and that of a magnetic
! phase in P 2/m with two frames (@snl_mag).  Each block starts with a line
! "@<name>".
!   gfortran -o /tmp/gen_anl tools/gen_anneal_logs_gfortran.f90 && /tmp/gen_anl > tests/fixtures/sim_anl/anneal_logs.txt
program gen_anneal_logs
implicit none
integer, parameter :: n = 10
character(len=50) :: nam(n)
character(len=18) :: rj(n)
character(len=256) :: strings
character(len=132) :: messag
character(len=15) :: label
integer :: ili(n), k, g, k1, k2, s, nt, i
real :: x0(n), xm(n), sg(n), st(n), cfg(n, 3), sol(n, 2), rf2(2)
real :: temp, pct, step, cost, absd, cp
nam = (/ character(len=50) :: 'X_Fe1', 'Y_Fe1', 'Z_Fe1', 'X_O1', 'Y_O1', 'Z_O1', 'Biso_Fe1', 'Occ_O1', &
        'A_very_long_parameter_name', 'Scale_ph1_pat1' /)
do k = 1, n
  ili(k) = 10 + k
  rj(k) = adjustr(nam(k)(1:18))
  if (len_trim(nam(k)) < 18) rj(k) = repeat(' ', 18 - len_trim(nam(k))) // trim(nam(k))
  x0(k) = 0.1 * k - 0.35
  xm(k) = 0.05 * k + 0.0123
  sg(k) = 0.001 * k
  st(k) = 0.02 * k
  sol(k, 1) = 0.11 * k
  sol(k, 2) = -0.07 * k
  do s = 1, 3
    cfg(k, s) = 0.01 * k * s
  end do
end do
xm(9) = 1.0e7
rf2 = (/ 12.3456, 1234567.0 /)
label = '<Chi-square>   '

print '(a)', '@anl'
print '(a)', '! Simulated Anneling Run from Quelmark 2000'
print '(a,a30)', '! ', 'Fe2O3 trial phase with a name longer than thirty characters'
print '(a,46(1x,a18))', '! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ', nam
do nt = 1, 2
  temp = 1.5 * 0.9**(nt - 1)
  print '(i4,51f10.4)', nt, temp, 33.3 / nt, 45.5 - nt, 0.125 * nt, 0.0001234 * nt, xm
end do
print '(a)', '@cfg'
print '(a)', '! Simulated Anneling Run from Quelmark 2000'
print '(a,46(1x,a18))', '! NT    Temp   R-optimum', rj
do s = 1, 3
  print '(i4,51f10.4)', 1, 1.5, 40.0 - s, cfg(:, s)
end do

print '(a)', '@out'
! start report
print '(/,a,/)', ' **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****' // repeat(' ', 132 - 64)
write(strings, '(a,f8.2)') ' => Initial configuration cost: ', 52.75
print '(a)', strings
write(strings, '(a)') ' => Initial configuration state vector: '
print '(a)', strings
do g = 1, n / 8 + 1
  k1 = 8 * g - 7; k2 = min(8 * g, n)
  write(strings, '(2x,8(1x,a18))') rj(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8i19)') ili(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8f19.6)') x0(k1:k2)
  print '(a)', strings
end do
! temperature reports
do nt = 1, 2
temp = 1.5 * 0.9**(nt - 1); pct = 45.5 - nt; step = 0.125 * nt; cost = 33.3 / nt; absd = 1.2345 * nt
cp = 0.0001234 * nt
write(strings, '(a,i4,4(a,g10.3))') ' => NT:', nt, ' Temp:', temp, ' (%Acc):', pct, '  <Step>:', step, &
      '  ' // label // ':', cost
print '(/,a)', strings
write(strings, '(a,f10.4,a,g14.5,a,i10)') '   Abs|R-F|:', absd, '     Cp:', cp, '     Num-RF-Evaluations: ', 123 * nt
print '(a)', strings
print '(a)', ' => Average value of parameters, sigmas and steps:'
do g = 1, n / 8 + 1
  k1 = 8 * g - 7; k2 = min(8 * g, n)
  write(strings, '(2x,8(1x,a18))') rj(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8i19)') ili(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8f19.6)') xm(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8f19.6)') sg(k1:k2)
  print '(a)', strings
  write(strings, '(2x,8f19.6)') st(k1:k2)
  print '(a)', strings
end do
end do
! best configurations (nselr 37)
print '(/,5x,a,i3,/)', 'BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:', 1
messag = ' -> Configuration parameters (       reflections):'
write(messag(31:36), '(i6)') 37
print '(a,/)', messag
do s = 1, 2
  print '(/,a,i2,a,g10.3,a)', ' Sol#:', s, ' ' // trim(label) // ': ', rf2(s), ' :: '
  do g = 1, n / 8 + 1
    k1 = 8 * g - 7; k2 = min(8 * g, n)
    write(strings, '(2x,8(1x,a18))') rj(k1:k2)
    print '(a)', strings
    print '(2x,8i19)', ili(k1:k2)
    print '(2x,8f19.6)', sol(k1:k2, s)
  end do
end do

print '(a)', '@snl'
print '(a)', '   Quelmark Simulated Annealing for:  Annealing of Fe2O3'
print '(a,i4)', 'NFRAMES ', min(2 * 3, 9999)
print '(a,6f12.7)', 'CELL ', 5.0356, 5.1, 13.7489, 90.0, 95.5, 120.0
print '(a,a)', 'LATT ', 'P'
print '(a)', 'Crystal Structure '
do i = 1, 2
  print '(a)', '   '
  ! Fe1 at x and -x reduced into the cell; O1 at the origin
  print '(3f14.8,10x,a)', 0.125 * i, 0.25, 0.375, merge('FE    Fe1       ', repeat(' ', 16), i == 1)
  print '(3f14.8,10x,a)', 1.0 - 0.125 * i, 0.75, 0.625, merge('FE    Fe1       ', repeat(' ', 16), i == 1)
  print '(3f14.8,10x,a)', 0.0, 0.0, 0.0, merge('O     O1        ', repeat(' ', 16), i == 1)
end do
call magnetic
contains
subroutine magnetic
! The moments turn by the signed rows of the rotation table (+-identity).
! P 1 2/m 1: x,y,z; -x,y,-z; -x,-y,-z; x,-y,z, doubled by the centre.
integer :: rot(3, 3, 8), mvec(8), j, fr, w, nw, q, jj
real :: tr(3, 8), pmag(8), x(3), p(3), t(3), yr(3), yi(3), ayr(3), ayi(3), phi, phia, pk(3), done(3, 8), xa(3), t0(3)
character(len=50) :: sym(4)
logical :: seen
sym = (/ character(len=50) :: 'x,y,z', '-x,y,-z', '-x,-y,-z', 'x,-y,z' /)
rot = 0; tr = 0.0
rot(:, :, 1) = reshape((/1,0,0, 0,1,0, 0,0,1/), (/3,3/))
rot(:, :, 2) = reshape((/-1,0,0, 0,1,0, 0,0,-1/), (/3,3/))
rot(:, :, 3) = -rot(:, :, 1)
rot(:, :, 4) = -rot(:, :, 2)
do j = 1, 4
  rot(:, :, 4 + j) = -rot(:, :, j)
end do
mvec(1:4) = (/ 1, -1, 1, -1 /)
mvec(5:8) = mvec(1:4)
pmag(1:4) = (/ 0.0, 0.25, 0.0, 0.5 /)
pmag(5:8) = 0.0
pk = (/ 0.5, 0.0, 0.25 /)
print '(a)', '@snl_mag'
print '(a)', '   Quelmark Simulated Annealing for:  Annealing of Fe2O3'
print '(a,i4)', 'NFRAMES ', min(2 * 3, 9999)
print '(a,6f12.7)', 'CELL ', 6.0, 7.0, 8.0, 90.0, 100.0, 90.0
print '(a,a)', 'LATT ', 'P'
print '(a)', 'Magnetic Structure '
print '(a,i3)', 'VECK ', 1
print '(a,i1,a,3f9.5)', 'Vk_', 1, ' ', pk
do fr = 1, 2
  if (fr == 1) then
    print '(a,2i3)', 'MULT ', 8, 4
    do j = 1, 4
      print '(a,a)', 'SYMM ', sym(j)
    end do
  end if
  print '(a,i3)', '   ', 8
  ! Mn1 at (-0.2, 0.3, 0.1 fr), Mn2 at the centre (0.5, 0, 0.5)
  do jj = 1, 2
    if (jj == 1) then
      xa = (/ -0.2, 0.3, 0.1 * fr /)
      yr = (/ 1.5, 0.0, 2.0 * fr /); yi = (/ 0.0, 0.5, 0.0 /); phia = 0.1
    else
      xa = (/ 0.5, 0.0, 0.5 /)
      yr = (/ 0.0, 3.0, 0.0 /); yi = 0.0; phia = 0.0
    end if
    x = xa
    call into_cell(x, t0)
    phia = phia + dot_product(t0, pk)
    nw = 0
    do j = 1, 8
      p = matmul(real(rot(:, :, j)), x) + tr(:, j)
      call into_cell(p, t)
      if (j >= 2) then
        seen = .false.
        do q = 1, nw
          if (abs(p(1) - done(1, q)) + abs(p(2) - done(2, q)) + abs(p(3) - done(3, q)) <= 0.0003) seen = .true.
        end do
        if (seen) cycle
      end if
      nw = nw + 1; done(:, nw) = p
      phi = phia + dot_product(t, pk)
      w = mvec(j)
      ayr = matmul(real(sign(1, w) * rot(:, :, 1)), yr); ayi = matmul(real(sign(1, w) * rot(:, :, 1)), yi)
      phi = phi + pmag(j)
      print '(a,a,1x,3f12.5,5x,a,/,a,5x,6f12.5,f9.5)', 'ATOM ', merge('Mn1   ', 'Mn2   ', jj == 1), p, &
            'MN  ', 'Sk_j ', ayr, ayi, phi
    end do
  end do
end do
end subroutine
subroutine into_cell(p, t)
real, intent(inout) :: p(3)
real, intent(out) :: t(3)
integer :: c
do c = 1, 3
  t(c) = -floor(p(c))
  p(c) = p(c) + t(c)
  if (p(c) >= 0.99999) then
    p(c) = p(c) - 1.0; t(c) = t(c) - 1.0
  end if
end do
end subroutine
end program
