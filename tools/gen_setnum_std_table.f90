! Reference table of values written with their standard deviations and of
! compact right-aligned reals, produced with the Fortran run time's own
! list-directed and edit-descriptor output.  Output lines:
!   S|value hex|deviation hex|text       (value with deviation)
!   R|value hex|width|text               (compact real in width columns)
! Compiler: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1).
! Run: gfortran -O0 gen_setnum_std_table.f90 && ./a.out > setnum_std.txt
program gen_setnum_std_table
  implicit none
  real :: vals(24), sigs(12)
  integer :: widths(6)
  integer :: i, j
  character(len=40) :: txt
  vals = [1.23456, 12345.67, 100.0, 1.5, -1.5, 0.0, 2.0, -273.15, 0.000123, 6.02e5, &
          1234.0, 3.14159265, -0.5, 99.99, 1.0e7, 0.1, 45.6789, -12.3456, 8.0, 1.0e-3, &
          5.4321e-2, 987654.3, -3.0e6, 0.75]
  sigs = [0.0023, 0.5, 3.0, 0.15, 0.0195, 35.0, 0.0, 1.0e-9, 0.00012, 0.99, 2.5, 0.05]
  widths = [8, 10, 12, 7, 9, 15]
  do i = 1, size(vals)
    do j = 1, size(sigs)
      call setnum(vals(i), sigs(j), txt)
      write(*,'(a,z8.8,a,z8.8,a,a)') 'S|', vals(i), '|', sigs(j), '|', trim(txt)
    end do
  end do
  do i = 1, size(vals)
    do j = 1, size(widths)
      txt = rform(vals(i), widths(j))
      write(*,'(a,z8.8,a,i0,a,a)') 'R|', vals(i), '|', widths(j), '|', txt(1:widths(j))
    end do
  end do
contains
  function rform(val, w) result(s)
    real, intent(in) :: val
    integer, intent(in) :: w
    character(len=40) :: s
    real :: x, lim
    integer :: l, d, sg
    character(len=20) :: fm
    s = ' '
    x = val + 0.001
    if (x > 0.0) then
      lim = 10.0**(w-1) - 1.0
      sg = 0
    else
      lim = 10.0**(w-2) - 1.0
      sg = 1
      x = abs(x)
    end if
    if (x > lim) then
      d = w - sg - 6
      if (d < 1) d = 1
      write(fm,'(a,i0,a,i0,a)') '(E', w, '.', d, ')'
    else
      l = 2
      do
        x = x / 10.0
        l = l + 1
        if (x <= 1.0) exit
      end do
      d = max(w - sg - l, 0)
      write(fm,'(a,i0,a,i0,a)') '(F', w, '.', d, ')'
    end if
    write(s(1:w), fm) val
  end function

  subroutine setnum(val, sig, s)
    real, intent(in) :: val, sig
    character(len=*), intent(out) :: s
    character(len=40) :: aux, fm
    real :: c
    integer :: i, n, k, wid
    s = ' '
    if (abs(sig) < 1.0e-8) then
      ! a negative value: its sign before the form of its magnitude
      if (val < 0.0) then
        s = '-'//adjustl(rform(-val, 8))
      else
        s = adjustl(rform(val, 8))
      end if
    else if (abs(val/sig) > 1.0e6 .or. abs(val) < tiny(1.0)) then
      if (abs(val) > 999999.0) then
        write(aux, *) val
      else
        write(aux, '(f16.5)') val
      end if
      s = adjustl(aux)
    else
      c = sig
      i = 0
      do while (c < 2.0)
        c = c * 10.0
        i = i + 1
      end do
      n = int(c)
      if (c - real(int(c)) > 0.09999) n = n + 1
      if (n == 20 .and. sig < 1.0) then
        n = 2
        i = i - 1
      end if
      write(aux, *) val
      aux = adjustl(aux)
      k = len_trim(aux)
      if (k - i < 6) then
        wid = i + 6
      else
        wid = k
      end if
      write(fm, '(a,i0,a,i0,a)') '(f', wid, '.', i, ')'
      write(aux, fm) val
      aux = adjustl(aux)
      k = len_trim(aux)
      if (aux(k:k) == '.') aux(k:k) = ' '
      write(fm, '(i0)') n
      s = trim(aux)//'('//trim(fm)//')'
      s = pack(s)
    end if
    if (s(1:1) /= '-') s = ' '//s
  end subroutine

  function pack(t) result(r)
    character(len=*), intent(in) :: t
    character(len=len(t)) :: r
    integer :: k, m
    r = ' '
    m = 0
    do k = 1, len(t)
      if (t(k:k) /= ' ') then
        m = m + 1
        r(m:m) = t(k:k)
      end if
    end do
  end function
end program
