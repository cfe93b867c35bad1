! The pattern files of tests/fixtures/prf_writers/ written by gfortran with
! the record layouts of each writer, for the data sets that
! tests/refinement/final/test_qm_prf_writers.cpp puts in the data model:
!   set A: a 2theta pattern of 12 points, two phases (five reflections, one
!          propagation vector), one excluded region from 11 to 12 degrees;
!   set B: a time-of-flight pattern of 6 points, one phase, four reflections;
!   set C: the special profile of an annealing run (five points, one gap),
!          and the same with a superspace phase 1 (its satellite list);
!   set D: 500 and 600 points for the line-printer pages.
! The date of the files is 05/03/2026 14:07:09.250.
!   gfortran -o /tmp/gen_prf_writers tools/gen_prf_writers_gfortran.f90 && (cd tests/fixtures/prf_writers && /tmp/gen_prf_writers)
module set_a
  implicit none
  integer, parameter :: np = 12, nr = 5
  real :: x(np), y(np), yc(np), bk(np), pos(nr), dsp(nr)
  integer :: code(nr), ph(nr), hh(nr), kk(nr), ll(nr), ss(nr), ihkl(nr)
  real, parameter :: glb1 = 0.02, glb2 = 0.01, glb3 = -0.005
  real, parameter :: alow = 11.0, ahigh = 12.0
  character(len=*), parameter :: tb = char(9)
  character(len=*), parameter :: idate = '05/03/2026', itime = '14:07:09.2'
  character(len=*), parameter :: dat_tim = '    Date: 05/03/2026  Time: 14:07:09.250'
contains
  subroutine fill()
    integer :: i, r
    do i = 1, np
      x(i) = 10.0 + 0.5 * real(i - 1)
      y(i) = 100.0 + 25.0 * real(i) - 3.5 * real(mod(i, 3))
      yc(i) = 95.0 + 24.5 * real(i)
      bk(i) = 40.0 + 0.5 * real(i)
    end do
    do r = 1, nr
      ph(r) = 1
      if (r > 3) ph(r) = 2
      hh(r) = r
      kk(r) = 2 - r
      ll(r) = 3
      ss(r) = 2 - mod(r, 2)
      code(r) = ph(r) * 2**27 + ss(r) * 2**24 + (hh(r) + 128) * 65536 + (kk(r) + 128) * 256 + (ll(r) + 128)
      pos(r) = 10.25 + 1.125 * real(r)
      dsp(r) = 2.5 - 0.25 * real(r)
      ihkl(r) = mod(r, 2)
    end do
  end subroutine
  logical function excl(v)
    real, intent(in) :: v
    excl = alow <= v .and. v <= ahigh
  end function
  ! Position of the column file: the phase's own zero and displacement terms.
  real function colpos(r)
    integer, intent(in) :: r
    real :: z, c, s, t
    z = glb1
    c = glb2
    s = glb3
    if (ph(r) == 2) then
      z = glb1 + 0.015
      c = glb2 + 0.002
      s = glb3 + 0.001
    end if
    t = pos(r) / 57.2958
    colpos = pos(r) + z + (c * cos(t / 2.0) + s * sin(t))
  end function
  ! Position of the plot files (Grace, .pl2, the IGOR ticks): the pattern's terms only.
  real function plotpos(r)
    integer, intent(in) :: r
    real :: t
    t = pos(r) / 57.2958
    plotpos = pos(r) + (glb2 * cos(0.5 * t) + glb3 * sin(t)) + glb1
  end function
end module

program gen_prf_writers
  use set_a
  implicit none
  call fill()
  call column_a()
  call merged_b()
  call special_c()
  call special_ssg()
  call igor_a()
  call agr_a()
  call plots_a()
  call calc_files()
  call lp_pages(500, 'lp_500.txt')
  call lp_pages(600, 'lp_600.txt')
contains
  subroutine title_line(u, chi, temp)
    integer, intent(in) :: u
    logical, intent(in) :: chi
    real, intent(in) :: temp
    character(len=200) :: cs
    character(len=20) :: s20
    character(len=*), parameter :: title = 'COMM Test pattern A'
    s20 = 'F d -3 m'
    cs = ' '
    if (chi) then
      write(cs, '(a,f8.4,a,3f10.5,3f10.4,a,f8.2)') ' Chi2:', 1.25, '  CELL: ', 5.4309, 5.4309, 5.4309, &
        90.0, 90.0, 90.0, '   SPGR: '//s20//'   TEMP:  ', temp
    else
      write(cs, '(a,3f10.5,3f10.4,a,f8.2)') '  CELL: ', 5.4309, 5.4309, 5.4309, &
        90.0, 90.0, 90.0, '   SPGR: '//s20//'   TEMP:  ', temp
    end if
    write(u, '(a)') trim(title(5:))//'  '//trim(cs)
  end subroutine

  subroutine column_a()
    integer :: i, r, t
    real :: e, b, d
    character(len=50) :: forma1
    open(17, file='column_2theta.prf', status='replace')
    call title_line(17, .true., 295.5)
    write(17, '(i3,i7,5f12.5,i5)') 2, np, 1.5406, 1.5444, glb1, glb2, glb3, 0
    write(17, '(17i6)') 3, 2, 1, 0, 1
    write(17, '(3f10.5,a)') 0.5, 0.0, 0.25, '   '
    write(17, '(2f14.5)') alow, ahigh
    write(17, '(a)') ' 2Theta'//tb//'Yobs'//tb//'Ycal'//tb//'Yobs-Ycal'//tb//'Backg'//tb//'Posr'//tb//'(hkl)'//tb//'K'
    e = 1.0
    b = 400.0
    forma1 = '(f12.4,4(a,f8.3))'
    do i = 1, np
      d = e * (y(i) - yc(i))
      if (excl(x(i))) d = 0.0
      write(17, forma1) x(i), tb, e * y(i), tb, e * yc(i), tb, d - b / 4.0, tb, e * bk(i) - e * 40.5 / 4.0
    end do
    do r = 1, nr
      t = 25 * (1 - ph(r))
      write(17, '(f12.4,9a,i8,a,3i3,a,2i3,a,i3)') colpos(r), tb, '        ', tb, '        ', tb, '        ', &
        tb, '        ', tb, t, tb//'(', hh(r), kk(r), ll(r), ')'//tb, ihkl(r), ss(r), ' :', ph(r)
    end do
    close(17)
  end subroutine

  ! Set B, merged (Prf -3), time of flight, M = 10.
  subroutine merged_b()
    integer :: i, r, cb, nb
    real :: xb(6), yb(6), ycb(6), posb(4), db(4), e, b, d, p
    integer :: hb(4), kb(4), lb(4)
    e = 16.1 / 10.0
    b = 10.0 * e
    do i = 1, 6
      xb(i) = 5000.0 + 250.0 * real(i - 1)
      yb(i) = 1.25 * real(i) + 0.5
      ycb(i) = 1.25 * real(i)
    end do
    open(17, file='merged_tof.prf', status='replace')
    call title_line(17, .false., 10.0)
    write(17, '(i3,i7,5f12.5,i5)') 1, 6, 0.0, 0.0, -3.5 + 1.25, 4567.5, -0.75, 1
    write(17, '(17i5)') 4, 0, 0
    write(17, '(a)') ' T.O.F.'//tb//'Yobs'//tb//'Ycal'//tb//'Yobs-Ycal'//tb//'Backg'//tb//'Bragg'//tb//'Posr'//tb// &
      '(hkl)'//tb//'K'
    do r = 1, 4
      posb(r) = 5100.0 + 300.0 * real(r)
      db(r) = 1.5 - 0.25 * real(r)
      hb(r) = r
      kb(r) = 0
      lb(r) = -r
    end do
    do i = 1, 6
      d = e * (yb(i) - ycb(i))
      if (i <= 4) then
        r = i
        p = posb(r) + (-3.5) + 1.25 + (-0.75) * db(r) * db(r)
        cb = 0
        nb = 0
        write(17, '(f12.4,4(a,f8.4),a,f12.4,a,i8,a,3i3,a,2i3)') xb(i), tb, e * yb(i), tb, e * ycb(i), tb, &
          d - b / 4.0, tb, e * 2.25 - e * 2.25 / 4.0, tb, p, tb, 0, tb//'(', hb(r), kb(r), lb(r), ')'//tb, 0, 1
      else
        write(17, '(f12.4,4(a,f8.4))') xb(i), tb, e * yb(i), tb, e * ycb(i), tb, d - b / 4.0, tb, &
          e * 2.25 - e * 2.25 / 4.0
      end if
    end do
    close(17)
  end subroutine

  ! Set C: special profile of an annealing run, pattern step 0.5, M = 400,
  ! m = 30; the third point stands more than three steps from the second.
  subroutine special_c()
    real :: xs(5), o(5), c(5), g(5), e, b, em, rv(2)
    integer :: i, k, cd(2), q, p, a
    xs = (/20.0, 20.5, 23.0, 23.5, 24.0/)
    o = (/10.0, 12.5, 30.0, 22.0, 8.0/)
    c = (/9.5, 13.0, 28.0, 21.0, 8.5/)
    g = (/30.0, 30.5, 31.0, 31.5, 32.0/)
    rv = (/20.75, 23.25/)
    cd(1) = 100 * 0 + 1 * 2**24 + (1 + 128) * 65536 + (1 + 128) * 256 + (0 + 128)
    cd(2) = 2 * 2**27 + 1 * 2**24 + (2 + 128) * 65536 + (0 + 128) * 256 + (-1 + 128)
    e = 1.0
    b = 400.0
    em = e * 30.0
    open(17, file='special_profile.prf', status='replace')
    call title_line(17, .true., 295.5)
    write(17, '(i3,i7,5f12.5,i5)') 2, np, 1.5406, 1.5444, glb1, glb2, glb3, 0
    write(17, '(17i6)') 2, 2, 1, 0, 1
    write(17, '(3f10.5,a)') 0.5, 0.0, 0.25, '   '
    write(17, '(2f14.5)') alow, ahigh
    write(17, '(a)') ' 2Theta'//tb//'Yobs'//tb//'Ycal'//tb//'Yobs-Ycal'//tb//'Backg'//tb//'Posr'//tb//'(hkl)'//tb//'K'
    do i = 1, 5
      if (i > 1 .and. i < 5 .and. (abs(xs(i) - xs(i - 1)) > 3.0 * 0.5 .or. abs(xs(i + 1) - xs(i)) > 3.0 * 0.5)) then
        write(17, '(f12.4,4(a,f8.3))') xs(i), tb, em, tb, em, tb, -b / 4.0, tb, e * g(i) - em / 4.0
      else
        write(17, '(f12.4,4(a,f8.3))') xs(i), tb, e * (o(i) + g(i)), tb, e * (c(i) + g(i)), tb, &
          e * (o(i) - c(i)) - b / 4.0, tb, e * g(i) - em / 4.0
      end if
    end do
    do k = 1, 2
      q = cd(k) / 2**27
      p = max(q, 1)
      a = abs(cd(k))
      write(17, '(f12.4,9a,i8,a,3i3,a,2i3)') rv(k), tb, '        ', tb, '        ', tb, '        ', tb, &
        '        ', tb, -25 * (p - 1), tb//'(', mod(a / 65536, 256) - 128, mod(a / 256, 256) - 128, &
        mod(a, 256) - 128, ')'//tb, k, p
    end do
    close(17)
  end subroutine

  ! The special profile of an annealing run whose phase 1 is a superspace
  ! phase with one modulation vector (0, 0, 0.3): the points of set C, then
  ! one line per entry of the phase's satellite list at the positions of
  ! the special profile (a third entry beyond its two positions is not
  ! written).
  subroutine special_ssg()
    real :: xs(5), o(5), c(5), g(5), e, b, em, rv(2)
    integer :: i, k, hs(4, 2), ch(2)
    xs = (/20.0, 20.5, 23.0, 23.5, 24.0/)
    o = (/10.0, 12.5, 30.0, 22.0, 8.0/)
    c = (/9.5, 13.0, 28.0, 21.0, 8.5/)
    g = (/30.0, 30.5, 31.0, 31.5, 32.0/)
    rv = (/20.75, 23.25/)
    hs(:, 1) = (/0, 0, 1, -1/)
    hs(:, 2) = (/1, 0, 0, 1/)
    ch = (/1, 2/)
    e = 1.0
    b = 400.0
    em = e * 30.0
    open(17, file='special_profile_ssg.prf', status='replace')
    call title_line(17, .true., 295.5)
    write(17, '(i3,i7,5f12.5,i5)') 2, np, 1.5406, 1.5444, glb1, glb2, glb3, 0
    write(17, '(17i6)') 3, 2, 1, 0, 1
    write(17, '(3f10.5,a)') 0.0, 0.0, 0.3, 'superspace   '
    write(17, '(2f14.5)') alow, ahigh
    write(17, '(a)') ' 2Theta'//tb//'Yobs'//tb//'Ycal'//tb//'Yobs-Ycal'//tb//'Backg'//tb//'Posr'//tb//'(hkl...)'// &
      tb//'Mag'//tb//'K'
    do i = 1, 5
      if (i > 1 .and. i < 5 .and. (abs(xs(i) - xs(i - 1)) > 3.0 * 0.5 .or. abs(xs(i + 1) - xs(i)) > 3.0 * 0.5)) then
        write(17, '(f12.4,4(a,f8.3))') xs(i), tb, em, tb, em, tb, -b / 4.0, tb, e * g(i) - em / 4.0
      else
        write(17, '(f12.4,4(a,f8.3))') xs(i), tb, e * (o(i) + g(i)), tb, e * (c(i) + g(i)), tb, &
          e * (o(i) - c(i)) - b / 4.0, tb, e * g(i) - em / 4.0
      end if
    end do
    do k = 1, 2
      write(17, '(f12.4,i10,a,4i4,a,2i4,a,i3)') rv(k), 0, '(', hs(:, k), ')', ch(k), 1, ' :', 1
    end do
    close(17)
  end subroutine

  subroutine igor_a()
    integer :: i, r, k
    integer, parameter :: t = 13, g = 3
    character(len=*), parameter :: tphas = 'Silicon\rZinc'
    open(17, file='igor_2theta.prf', status='replace')
    write(17, '(a)') 'IGOR'
    write(17, '(a)') 'WAVES     TwoTheta,       Iobs,   Icalc,  Diff'
    write(17, '(a)') 'BEGIN'
    do i = 1, np
      write(17, '(f12.3,3f12.2)') x(i), y(i), yc(i), y(i) - yc(i)
    end do
    write(17, '(a)') 'END'
    do k = 1, 2
      write(17, '(a,i1,a,i1)') 'WAVES     Phase', k, ', tik', k
      write(17, '(a)') 'BEGIN'
      do r = 1, nr
        if (ph(r) == k) write(17, '(f12.3,1x,i10)') plotpos(r), -t
      end do
      write(17, '(a)') 'END'
    end do
    write(17, '(a)') 'WAVES Excrg1, excl1'
    write(17, '(a)') 'BEGIN'
    write(17, '(f12.2,1x,i10)') max(10.0, alow), -(2 * t + g)
    write(17, '(f12.2,1x,i10)') min(15.5, ahigh), -(2 * t + g)
    write(17, '(a)') 'END'
    write(17, '(a)') 'X Silent 1'
    write(17, '(a)') 'X DefaultFont Times'
    write(17, '(a)') 'X Display Iobs, Icalc, Diff vs TwoTheta'
    write(17, '(a)') 'X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)'
    write(17, '(a,f8.2,a,f8.2)') 'X SetAxis bottom ', 10.0, ', ', 15.5
    write(17, '(a)') 'X Modify lsize(Iobs)=2'
    write(17, '(a,i7,a)') 'X Modify offset(Diff)={0,', int(-(11.0 + 2.0 * real(t + g))), '}'
    write(17, '(a)') 'X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)'
    write(17, '(a)') 'X Modify mirror(left)=2, mirror(bottom)=2'
    write(17, '(a)') 'X Modify gfSize=12'
    write(17, '(a)') 'X Append excl1 vs Excrg1'
    write(17, '(a)') 'X Modify mode(excl1)=7, hbFill(excl1)=4'
    write(17, '(a)') 'X Modify rgb(excl1)=(6421,62320,64794)'
    do k = 1, 2
      write(17, '(a,i1,a,i1)') 'X Append tik', k, ' vs Phase', k
      write(17, '(a,i1,a)') 'X Modify mode(tik', k, ')=1'
    end do
    write(17, '(a,i1,a,i6,a)') 'X Modify offset(tik', 2, ')={0,', -t - g, '}'
    write(17, '(a,f7.2,a)') 'X TextBox /F=2/S=3/A=RT "Files: runa\rDate of fit: \Z09 '//idate//'/ '//itime// &
      '\Z12\r'//tphas//'\rChi2 = ', 1.25, '"'
    write(17, '(a)') 'X Label left "\Z14Intensity"'
    write(17, '(a)') 'X Label bottom "\Z142-Theta (in degrees)"'
    write(17, '(a)') 'X TileWindows/O=1/C'
    write(17, '(a)') 'X ShowInfo'
    write(17, '(a)') 'X | Title of data set:  Test pattern A'
    write(17, '(a)') 'X | Date of run: '//idate//' / '//itime
    write(17, '(a)') 'X Beep'
    write(17, '(a)') 'X Beep'
    close(17)
  end subroutine

  subroutine axis(u, a, label, major)
    integer, intent(in) :: u, major
    character(len=*), intent(in) :: a, label
    character(len=*), parameter :: p = '@    '
    character(len=40) :: xv(51), yv(51), st(51)
    integer :: k
    st = [character(len=40) :: 'on', 'type zero', 'offset', 'bar', 'bar color', 'bar linestyle', 'bar linewidth', &
      'label', 'label layout', 'label place', 'label char size', 'label font', 'label color', 'label place', 'tick', &
      'tick major', 'tick minor ticks', 'tick default', 'tick place rounded', 'tick', 'tick major size', &
      'tick major color', 'tick major linewidth', 'tick major linestyle', 'tick major grid', 'tick minor color', &
      'tick minor linewidth', 'tick minor linestyle', 'tick minor grid', 'tick minor size', 'ticklabel', &
      'ticklabel format', 'ticklabel prec', 'ticklabel formula', 'ticklabel append', 'ticklabel prepend', &
      'ticklabel angle', 'ticklabel skip', 'ticklabel stagger', 'ticklabel place', 'ticklabel offset', &
      'ticklabel offset', 'ticklabel start type', 'ticklabel start', 'ticklabel stop type', 'ticklabel stop', &
      'ticklabel char size', 'ticklabel font', 'ticklabel color', 'tick place', 'tick spec type']
    xv = [character(len=40) :: '', 'false', '0.000000 , 0.000000', 'on', '1', '1', '1.0', label, 'para', 'auto', &
      '1.0', '0', '1', 'normal', 'on', '', '1', '6', 'true', 'in', '1.000000', '1', '1.0', '1', 'off', '1', '1.0', &
      '1', 'off', '0.500', 'on', 'general', '5', '""', '""', '""', '0', '0', '0', 'normal', 'auto', &
      '0.000000 , 0.010000', 'auto', '0.000000', 'auto', '0.000000', '1.000000', '0', '1', 'both', 'none']
    yv = [character(len=40) :: '', 'false', '0.0 , 0.0', 'on', '1', '1', '1.0', '"Intensity (a. u.)"', 'para', &
      'auto', '1.000000', '0', '1', 'normal', 'on', '', '1', '6', 'true', 'in', '1.00', '1', '1.0', '1', 'off', '1', &
      '1.0', '1', 'off', '0.500000', 'on', 'general', '5', '""', '""', '""', '0', '0', '0', 'normal', 'auto', &
      '0.000000 , 0.010', 'auto', '0.000000', 'auto', '0.000000', '1.000', '0', '1', 'both', 'none']
    do k = 1, 51
      if (k == 16) then
        write(u, '(a,i8)') p//a//'  tick major', major
      else if (k == 1) then
        write(u, '(a)') p//a//'  on'
      else if (a == 'xaxis') then
        write(u, '(a)') p//a//'  '//trim(st(k))//' '//trim(xv(k))
      else
        write(u, '(a)') p//a//'  '//trim(st(k))//' '//trim(yv(k))
      end if
    end do
  end subroutine

  subroutine agr_a()
    integer :: i, k, r
    real :: d(np), dmin, p
    character(len=24) :: fonts(0:13), cname(0:15)
    integer :: rgb(3, 0:15)
    character(len=40) :: sv(9, 0:3), srow(49)
    character(len=2) :: sn
    fonts = [character(len=24) :: 'Times-Roman', 'Times-Italic', 'Times-Bold', 'Times-BoldItalic', 'Helvetica', &
      'Helvetica-Oblique', 'Helvetica-Bold', 'Helvetica-BoldOblique', 'Courier', 'Courier-Oblique', 'Courier-Bold', &
      'Courier-BoldOblique', 'Symbol', 'ZapfDingbats']
    cname = [character(len=24) :: 'white', 'black', 'red', 'green', 'blue', 'yellow', 'brown', 'grey', 'violet', &
      'cyan', 'magenta', 'orange', 'indigo', 'maroon', 'turquoise', 'green4']
    rgb = reshape([255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 188, 143, 143, 220, 220, 220, &
      148, 0, 211, 0, 255, 255, 255, 0, 255, 255, 165, 0, 114, 33, 188, 103, 7, 72, 64, 224, 208, 0, 139, 0], [3, 16])
    dmin = huge(1.0)
    do i = 1, np
      d(i) = y(i) - yc(i)
      if (excl(x(i))) d(i) = 0.0
      d(i) = d(i) - 0.25 * 400.0
      dmin = min(dmin, d(i))
    end do
    open(98, file='grace_2theta.agr', status='replace')
    write(98, '(a)') '# Grace project file'
    write(98, '(a)') '#'
    write(98, '(a)') '@version 50110'
    write(98, '(a)') '@page size 792, 612'
    write(98, '(a)') '@page scroll 5%'
    write(98, '(a)') '@page inout 5%'
    write(98, '(a)') '@link page off'
    do k = 0, 13
      write(98, '(a,i0,a)') '@map font ', k, ' to "'//trim(fonts(k))//'", "'//trim(fonts(k))//'"'
    end do
    do k = 0, 15
      write(98, '(a,i0,a,i0,a,i0,a,i0,a)') '@map color ', k, ' to (', rgb(1, k), ', ', rgb(2, k), ', ', rgb(3, k), &
        '), "'//trim(cname(k))//'"'
    end do
    write(98, '(a)') '@reference date 0'
    write(98, '(a)') '@date wrap off'
    write(98, '(a)') '@date wrap year 1950'
    write(98, '(a)') '@default linewidth 1.0'
    write(98, '(a)') '@default linestyle 1'
    write(98, '(a)') '@default color 1'
    write(98, '(a)') '@default pattern 1'
    write(98, '(a)') '@default font 0'
    write(98, '(a)') '@default char size 1.00'
    write(98, '(a)') '@default symbol size 1.00'
    write(98, '(a)') '@default sformat "%.8g"'
    write(98, '(a)') '@background color 0'
    write(98, '(a)') '@page background fill on'
    write(98, '(a)') '@timestamp off'
    write(98, '(a)') '@timestamp 0.03, 0.03'
    write(98, '(a)') '@timestamp color 1'
    write(98, '(a)') '@timestamp rot 0'
    write(98, '(a)') '@timestamp font 0'
    write(98, '(a)') '@timestamp char size 1.0'
    write(98, '(a)') '@timestamp def  "'//dat_tim//'" '
    do k = 0, 4
      write(98, '(a,i1,a)') '@r', k, ' off'
      write(98, '(a,i1,a)') '@link r', k, ' to g0'
      write(98, '(a,i1,a)') '@r', k, ' type above'
      write(98, '(a,i1,a)') '@r', k, ' linestyle 1'
      write(98, '(a,i1,a)') '@r', k, ' linewidth 1.0'
      write(98, '(a,i1,a)') '@r', k, ' color 1'
      write(98, '(a,i1,a)') '@r', k, ' line 0, 0, 0, 0'
    end do
    write(98, '(a)') '@g0 on'
    write(98, '(a)') '@g0 hidden false'
    write(98, '(a)') '@g0 type XY'
    write(98, '(a)') '@g0 stacked false'
    write(98, '(a)') '@g0 bar hgap 0.000000'
    write(98, '(a)') '@g0 fixedpoint off'
    write(98, '(a)') '@g0 fixedpoint type 0'
    write(98, '(a)') '@g0 fixedpoint xy 0.000000, 0.000000'
    write(98, '(a)') '@g0 fixedpoint format general general'
    write(98, '(a)') '@g0 fixedpoint prec 6, 6'
    write(98, '(a)') '@with g0'
    write(98, '(a,f14.5)') '@    world xmin ', x(1)
    write(98, '(a,f14.5)') '@    world xmax ', x(np)
    write(98, '(a,f14.2)') '@    world ymin ', dmin
    write(98, '(a,f14.2)') '@    world ymax ', 400.0
    write(98, '(a)') '@    stack world 0, 0, 0, 0'
    write(98, '(a)') '@    znorm 1'
    write(98, '(a)') '@    view xmin 0.1500'
    write(98, '(a)') '@    view xmax 1.1500'
    write(98, '(a)') '@    view ymin 0.1500'
    write(98, '(a)') '@    view ymax 0.8500'
    write(98, '(a)') '@    title "  Test pattern A " '
    write(98, '(a)') '@    title font 0'
    write(98, '(a)') '@    title size 1.50000'
    write(98, '(a)') '@    title color 1'
    write(98, '(a)') '@    subtitle ""'
    write(98, '(a)') '@    subtitle font 0'
    write(98, '(a)') '@    subtitle size 1.00'
    write(98, '(a)') '@    subtitle color 1'
    write(98, '(a)') '@    xaxes scale Normal'
    write(98, '(a)') '@    yaxes scale Normal'
    write(98, '(a)') '@    xaxes invert off'
    write(98, '(a)') '@    yaxes invert off'
    call axis(98, 'xaxis', '"2Theta (degrees)"', 10)
    call axis(98, 'yaxis', '', 100)
    write(98, '(a)') '@    altxaxis  off'
    write(98, '(a)') '@    altyaxis  off'
    write(98, '(a)') '@    legend on'
    write(98, '(a)') '@    legend loctype view'
    write(98, '(a)') '@    legend 0.85, 0.8'
    write(98, '(a)') '@    legend box color 1'
    write(98, '(a)') '@    legend box pattern 1'
    write(98, '(a)') '@    legend box linewidth 1.0'
    write(98, '(a)') '@    legend box linestyle 1'
    write(98, '(a)') '@    legend box fill color 0'
    write(98, '(a)') '@    legend box fill pattern 1'
    write(98, '(a)') '@    legend font 0'
    write(98, '(a)') '@    legend char size 1.000000'
    write(98, '(a)') '@    legend color 1'
    write(98, '(a)') '@    legend length 4'
    write(98, '(a)') '@    legend vgap 1'
    write(98, '(a)') '@    legend hgap 1'
    write(98, '(a)') '@    legend invert false'
    write(98, '(a)') '@    frame type 0'
    write(98, '(a)') '@    frame linestyle 1'
    write(98, '(a)') '@    frame linewidth 1.0'
    write(98, '(a)') '@    frame color 1'
    write(98, '(a)') '@    frame pattern 1'
    write(98, '(a)') '@    frame background color 0'
    write(98, '(a)') '@    frame background pattern 0'
    ! symbol, symbol size, symbol color, symbol char, line type, line color, errorbar size, comment, legend
    sv(:, 0) = [character(len=40) :: '1', '0.250000', '1', '65', '0', '1', '1.000', '"Cols 1:2"', '"Yobs"']
    sv(:, 1) = [character(len=40) :: '0', '1.0000', '2', '65', '1', '2', '1.000', '"Cols 1:3"', '"Ycalc"']
    sv(:, 2) = [character(len=40) :: '0', '1.0', '4', '65', '1', '4', '1.0000', '"Cols 1:4"', '"Yobs-Ycalc"']
    sv(:, 3) = [character(len=40) :: '11', '1.000000', '15', '124', '0', '4', '1.000', '"Cols 1:2"', '"Bragg Pos."']
    do k = 0, 3
      write(sn, '(a,i1)') 's', k
      srow = [character(len=40) :: 'hidden false', 'type xy', 'symbol '//sv(1, k), 'symbol size '//sv(2, k), &
        'symbol color '//sv(3, k), 'symbol pattern 1', 'symbol fill color '//sv(3, k), 'symbol fill pattern 0', &
        'symbol linewidth 1.0', 'symbol linestyle 1', 'symbol char '//sv(4, k), 'symbol char font 0', &
        'symbol skip 0', 'line type '//sv(5, k), 'line linestyle 1', 'line linewidth 1.0', 'line color '//sv(6, k), &
        'line pattern 1', 'baseline type 0', 'baseline off', 'dropline off', 'fill type 0', 'fill rule 0', &
        'fill color 1', 'fill pattern 1', 'avalue off', 'avalue type 2', 'avalue char size 1.00', 'avalue font 0', &
        'avalue color 1', 'avalue rot 0', 'avalue format general', 'avalue prec 3', 'avalue prepend ""', &
        'avalue append ""', 'avalue offset 0.00 , 0.00', 'errorbar on', 'errorbar place both', &
        'errorbar color '//sv(3, k), 'errorbar pattern 1', 'errorbar size '//sv(7, k), 'errorbar linewidth 1.0', &
        'errorbar linestyle 1', 'errorbar riser linewidth 1.0', 'errorbar riser linestyle 1', &
        'errorbar riser clip off', 'errorbar riser clip length 0.10', 'comment '//sv(8, k), 'legend  '//sv(9, k)]
      do i = 1, 49
        write(98, '(a)') '@    '//sn//' '//trim(srow(i))
      end do
    end do
    do k = 0, 2
      write(98, '(a,i1)') '@target G0.S', k
      write(98, '(a)') '@type xy'
      do i = 1, np
        if (excl(x(i))) cycle
        if (k == 0) write(98, '(f12.5,f12.4)') x(i), y(i)
        if (k == 1) write(98, '(f12.5,f12.4)') x(i), yc(i)
        if (k == 2) write(98, '(f12.5,f12.4)') x(i), d(i)
      end do
    end do
    write(98, '(a)') '@target G0.S3'
    write(98, '(a)') '@type xy'
    do r = 1, nr
      p = plotpos(r)
      if (excl(p)) cycle
      write(98, '(f12.5,i10)') p, (1 - ph(r)) * 25
    end do
    close(98)
  end subroutine

  ! The point and reflection files of Prf 4, 5 and 6 of set A (ymin 40.5, ymax 400).
  subroutine plots_a()
    integer :: i, r, k, d5
    real :: yo(np), ycp(np), dr, zero
    zero = 0.0
    ! Prf 4: points 3 to 5 blanked out (nearest points of 11 and 12 degrees).
    yo = y
    ycp = yc
    yo(3:5) = 0.0
    ycp(3:5) = 0.0
    open(1, file='prf4.pl1', status='replace')
    open(20, file='prf4.pl2', status='replace')
    do i = 1, np
      write(1, *) x(i), yo(i), ycp(i), yo(i) - ycp(i)
      if (int(10.0 * (alow - 0.5)) == int(10.0 * x(i))) then
        write(1, *) alow - 0.5, zero, zero, zero
      else if (int(10.0 * ahigh) == int(10.0 * x(i))) then
        write(1, *) ahigh + 0.5, zero, zero, zero
      end if
    end do
    do r = 1, nr
      if (int(10.0 * alow) < int(10.0 * pos(r)) .and. int(10.0 * pos(r)) < int(10.0 * ahigh)) cycle
      write(20, *) plotpos(r), real(10 - ph(r)), 0.8
    end do
    close(1)
    close(20)
    ! Prf 5.
    open(1, file='prf5.pl1', status='replace')
    open(20, file='prf5.pl2', status='replace')
    do i = 1, np
      d5 = int(y(i) - yc(i))
      if (excl(x(i))) d5 = 0
      write(1, '(f14.4,4(1x,i8))') x(i), int(y(i)), int(yc(i)), d5 - int(400.0 / 4.0), int(bk(i)) - int(40.5 / 4.0)
    end do
    do r = 1, nr
      write(20, '(f14.4,i8,a,3i3,a,i3)') plotpos(r), (1 - ph(r)) * max(1, int(400.0 / 16.0)), ' (', hh(r), kk(r), &
        ll(r), ') ', ihkl(r)
    end do
    close(1)
    close(20)
    ! Prf 6.
    open(1, file='prf6.pl1', status='replace')
    open(20, file='prf6.pl2', status='replace')
    do i = 1, np
      dr = y(i) - yc(i)
      if (excl(x(i))) dr = 0.0
      write(1, '(5f14.4)') x(i), y(i), yc(i), dr - 400.0 / 4.0, bk(i) - 40.5 / 4.0
    end do
    do r = 1, nr
      k = int(real(ph(r) - 1) * (-400.0 / 16.0))
      write(20, '(f14.4,i8,a,3i3,a,i3)') plotpos(r), k, ' (', hh(r), kk(r), ll(r), ') ', ihkl(r)
    end do
    close(1)
    close(20)
  end subroutine

  ! Calculated-pattern files: set A with constant step (plot range 10.5 to
  ! 15, ymax 400) and set B with variable step (plot range beyond the data).
  subroutine calc_files()
    integer :: i
    open(30, file='sample.calc', status='replace')
    write(30, '(a)') '! Calculated Pattern for runs/set2/sample'
    write(30, '(a)') '! TITLE: COMM Test pattern A'
    write(30, '(3f15.6,a,f10.3)') 10.5, 0.5, 15.0, '   TSAMP ', 295.5
    write(30, '(8(f7.3,1x))') (yc(i), i = int((10.5 - 10.0) / 0.5 + 1.05), int((15.0 - 10.0) / 0.5 + 1.05))
    close(30)
    open(30, file='tof_sample.calc', status='replace')
    write(30, '(a)') 'XYDATA'
    write(30, '(a)') '! Calculated pattern for data  file: tof_sample'
    write(30, '(a)') '! Calculated pattern using PCR file: runa'
    write(30, '(a)') '! Step size is not constant'
    write(30, '(a)') '! TITLE: COMM Test pattern A'
    write(30, '(a,f10.3)') 'TEMP  ', 10.0
    do i = 1, 6
      write(30, '(2f14.4)') 5000.0 + 250.0 * real(i - 1), 1.25 * real(i)
    end do
    close(30)
  end subroutine

  ! Line-printer pages of n points: x = 5 + 0.125 i, y = 3 i, yc = 3 i + 1,
  ! var = i + 0.25.
  subroutine lp_pages(n, file)
    integer, intent(in) :: n
    character(len=*), intent(in) :: file
    character(len=*), parameter :: col = '2THETA   YOBS    YCALC VARIANCE '
    character(len=*), parameter :: head = '1 '//col//col//col//col
    integer :: b, j, c, nb, rr, full, part, k, i
    real :: v(16)
    nb = n / 240
    rr = n - 240 * nb
    open(7, file=file, status='replace')
    do b = 0, nb - 1
      write(7, '(a)') head
      do j = 1, 60
        do c = 0, 3
          i = 240 * b + 60 * c + j
          v(4 * c + 1:4 * c + 4) = [5.0 + 0.125 * real(i), 3.0 * real(i), 3.0 * real(i) + 1.0, real(i) + 0.25]
        end do
        write(7, '(4(1x,f7.3,3f8.0))') v
      end do
    end do
    write(7, '(a)') ''
    write(7, '(a)') head
    full = rr / 60
    part = rr - 60 * full
    do j = 1, 60
      c = full
      if (j <= part) c = full + 1
      do k = 1, c
        i = 240 * nb + 60 * (k - 1) + j
        v(4 * k - 3:4 * k) = [5.0 + 0.125 * real(i), 3.0 * real(i), 3.0 * real(i) + 1.0, real(i) + 0.25]
      end do
      if (c == 0) then
        write(7, '(a)') ''
      else
        write(7, '(4(1x,f7.3,3f8.0))') v(1:4 * c)
      end if
    end do
    close(7)
  end subroutine
end program
