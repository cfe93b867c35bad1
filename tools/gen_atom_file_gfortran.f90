! Atom-coordinates files of tests/fixtures/atom_file/ written by gfortran with
! the record layouts of the file, for the phases that
! tests/refinement/export/test_qm_atom_file.cpp puts in the data model (the
! operators of each group written out by hand, the images computed here):
!   p21c_jdi1.atm, p21c_jdi2.atm     P 1 21/c 1, one atom at (-0.25, 0.2, 0.3)
!   c2c_general_jdi2.atm             C 1 2/c 1, the general position (0.1, 0.2, 0.3)
!   c2c_4e_jdi-2.atm                 C 1 2/c 1, the site 4e (0, 0.3, 0.25)
!   p212121_jdi-1.atm                P 21 21 21, keyword records without moment
!   p2m_magnetic_jdi2.atm            P 1 2/m 1 magnetic, k = (1/2, 0, 1/4)
! Label records: the image before reduction, each site of the cell once
! (positions that differ by a lattice translation count once).
! The moments of the conical and polar-angle phases and the negative zeros
! they carry are not derived here: their golden files come from the writer
! and are checked number by number in the test.
!   gfortran -o /tmp/gen_atom_file tools/gen_atom_file_gfortran.f90 && (cd tests/fixtures/atom_file && /tmp/gen_atom_file)
program gen_atom_file
  implicit none
  call label_file('p21c_jdi1.atm', 'P 1 21/c 1', (/5.0, 6.0, 7.0, 90.0, 101.0, 90.0/), &
                  (/-0.25, 0.2, 0.3/), 1, .false., .false.)
  call label_file('p21c_jdi2.atm', 'P 1 21/c 1', (/5.0, 6.0, 7.0, 90.0, 101.0, 90.0/), &
                  (/-0.25, 0.2, 0.3/), 1, .true., .false.)
  call label_file('c2c_general_jdi2.atm', 'C 1 2/c 1', (/5.0, 6.0, 7.0, 90.0, 101.0, 90.0/), &
                  (/0.1, 0.2, 0.3/), 3, .true., .true.)
  call label_file('c2c_4e_jdi-2.atm', 'C 1 2/c 1', (/5.0, 6.0, 7.0, 90.0, 101.0, 90.0/), &
                  (/0.0, 0.3, 0.25/), 3, .true., .true.)
  call keyword_file()
  call magnetic_file()
contains
  subroutine header(u, symb, cell)
    integer, intent(in) :: u
    character(len=*), intent(in) :: symb
    real, intent(in) :: cell(6)
    character(len=20) :: s
    s = symb
    write(u, '(a,i3)') 'TITLE  Atom coordinates of phase no:', 1
    write(u, '(a,6f11.6)') 'CELL ', cell
    write(u, '(a,a)') 'SPGR ', s
  end subroutine

  ! The operators without centre and centring of the group: 1 P 21/c, 2 P 21 21 21, 3 C 2/c.
  subroutine operators(g, n, r, t)
    integer, intent(in) :: g
    integer, intent(out) :: n, r(3, 3, 4)
    real, intent(out) :: t(3, 4)
    r = 0
    t = 0.0
    r(1, 1, 1) = 1; r(2, 2, 1) = 1; r(3, 3, 1) = 1
    select case (g)
    case (1)
      n = 2
      r(1, 1, 2) = -1; r(2, 2, 2) = 1; r(3, 3, 2) = -1; t(:, 2) = (/0.0, 0.5, 0.5/)
    case (2)
      n = 4
      ! in the order of the group built from its symbol
      r(1, 1, 2) = 1; r(2, 2, 2) = -1; r(3, 3, 2) = -1; t(:, 2) = (/0.5, 0.5, 0.0/)
      r(1, 1, 3) = -1; r(2, 2, 3) = 1; r(3, 3, 3) = -1; t(:, 3) = (/0.0, 0.5, 0.5/)
      r(1, 1, 4) = -1; r(2, 2, 4) = -1; r(3, 3, 4) = 1; t(:, 4) = (/0.5, 0.0, 0.5/)
    case (3)
      n = 2
      r(1, 1, 2) = -1; r(2, 2, 2) = 1; r(3, 3, 2) = -1; t(:, 2) = (/0.0, 0.0, 0.5/)
    end select
  end subroutine

  logical function kept_before(k, pos, c)
    integer, intent(in) :: k
    real, intent(in) :: pos(3, *), c(3)
    integer :: j
    real :: d(3)
    kept_before = .false.
    do j = 1, k
      d = c - pos(:, j)
      d = d - anint(d)
      if (all(abs(d) <= 0.0002)) kept_before = .true.
    end do
  end function

  subroutine adjust(c)
    real, intent(inout) :: c(3)
    integer :: i
    do i = 1, 3
      if (c(i) >= 0.99999) c(i) = c(i) - 1.0
      if (c(i) < 0.0) c(i) = c(i) + 1.0
    end do
  end subroutine

  subroutine label(u, k, c)
    integer, intent(in) :: u, k
    real, intent(in) :: c(3)
    character(len=10) :: text
    text = ' '
    write(text, '(a,a,i1)') 'Fe12ab', '_', k
    write(u, '(a8,1x,3f8.5)') text, c + 0.0
  end subroutine

  subroutine label_file(name, symb, cell, x, g, copies, centred)
    character(len=*), intent(in) :: name, symb
    real, intent(in) :: cell(6), x(3)
    integer, intent(in) :: g
    logical, intent(in) :: copies, centred
    integer :: n, r(3, 3, 4), j, k, i0, i1
    real :: t(3, 4), pos(3, 64), c(3)
    call operators(g, n, r, t)
    open(21, file=name, status='replace')
    call header(21, symb, cell)
    k = 0
    do j = 1, n
      c = matmul(real(r(:, :, j)), x) + t(:, j)
      if (kept_before(k, pos, c)) cycle
      k = k + 1
      pos(:, k) = c
      call label(21, k, c)
    end do
    if (copies) then
      i0 = k
      do j = 1, i0
        c = -pos(:, j)
        call adjust(c)
        if (kept_before(k, pos, c)) cycle
        k = k + 1
        pos(:, k) = c
        call label(21, k, c)
      end do
    end if
    if (centred) then
      i1 = k
      do j = 1, i1
        c = pos(:, j) + (/0.5, 0.5, 0.0/)
        call adjust(c)
        if (kept_before(k, pos, c)) cycle
        k = k + 1
        pos(:, k) = c
        call label(21, k, c)
      end do
    end if
    close(21)
  end subroutine

  subroutine reduce(p, q, s)
    real, intent(in) :: p(3)
    real, intent(out) :: q(3), s(3)
    integer :: i
    q = p
    s = 0.0
    do i = 1, 3
      do while (q(i) < 0.0)
        q(i) = q(i) + 1.0
        s(i) = s(i) + 1.0
      end do
      do while (q(i) >= 0.99999)
        q(i) = q(i) - 1.0
        s(i) = s(i) - 1.0
      end do
    end do
  end subroutine

  subroutine keyword_file()
    integer :: n, r(3, 3, 4), j
    real :: t(3, 4), q(3), s(3), z(7)
    character(len=6) :: lab
    character(len=4) :: typ
    call operators(2, n, r, t)
    open(21, file='p212121_jdi-1.atm', status='replace')
    call header(21, 'P 21 21 21', (/5.0, 5.0, 5.0, 90.0, 90.0, 90.0/))
    lab = 'Cu'
    typ = 'CU'
    z = 0.0
    do j = 1, n
      call reduce(matmul(real(r(:, :, j)), (/0.1, 0.2, 0.3/)) + t(:, j), q, s)
      write(21, '(a,a,1x,5f12.5,5x,a,/a,i3,1x,6f12.3,f12.5)') 'ATOM ', lab, q, 0.7, 1.0, typ, &
            'MK_P ', 1, z
    end do
    close(21)
  end subroutine

  ! P 1 2/m 1 from x,y,z and -x,y,-z with -x,-y,-z: each image with the
  ! magnetic matrix of the operator it comes from (+1 or -2_y) and its phase.
  subroutine magnetic_file()
    real, parameter :: x(3) = (/0.1, 0.2, 0.3/), k(3) = (/0.5, 0.0, 0.25/), m(3) = (/1.0, 2.0, 3.0/)
    real :: rot(3, 3, 4), sm(3, 3, 4), ph(4), q(3), s(3), phi, codes(8), z(7)
    integer :: j
    rot = 0.0
    sm = 0.0
    rot(1, 1, 1) = 1; rot(2, 2, 1) = 1; rot(3, 3, 1) = 1
    rot(1, 1, 2) = -1; rot(2, 2, 2) = 1; rot(3, 3, 2) = -1
    rot(:, :, 3) = -rot(:, :, 1)
    rot(:, :, 4) = -rot(:, :, 2)
    sm(1, 1, 1) = 1; sm(2, 2, 1) = 1; sm(3, 3, 1) = 1
    sm(1, 1, 2) = 1; sm(2, 2, 2) = -1; sm(3, 3, 2) = 1
    sm(:, :, 3) = sm(:, :, 1)
    sm(:, :, 4) = sm(:, :, 2)
    ph = (/0.0, 0.125, 0.0, 0.125/)
    codes = 0.0
    codes(6) = 21.0
    z = 0.0
    open(21, file='p2m_magnetic_jdi2.atm', status='replace')
    call header(21, 'P 1 2/m 1', (/5.0, 6.0, 7.0, 90.0, 90.0, 90.0/))
    write(21, '(a,i3)') 'JBTV ', 1
    write(21, '(a,i3)') 'VECK ', 1
    write(21, '(a,i1,a,3f9.5,3x,a)') 'Vk_', 1, ' ', k, '  MAG           '
    do j = 1, 4
      call reduce(matmul(rot(:, :, j), x), q, s)
      phi = 0.05 + dot_product(s, k) + ph(j)
      write(21, '(a,1x,a,i3,1x,i2,1x,5f12.5,3f12.3,/16x,8f12.2,/,6f12.3,f12.5,/,7f12.2)') &
            'Mn1   ', 'MMN2', 1, 1, q, 0.5, 1.0, matmul(sm(:, :, j), m), codes, z(1:6), phi, z
    end do
    close(21)
  end subroutine

end program
