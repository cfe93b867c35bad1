! Replays format cases through the GNU Fortran runtime and records what it
! writes and reads.  Driven by tools/gen_format_fixtures.py, which writes the
! cases to cases.txt and turns out.txt into the committed fixtures.
!
! A write case:  W / kind / format length / format / value count / values
! A read case:   R / kind and text length / item count / format length /
!                format ('*' for the free form) / record count / for each
!                record its length and its text
! Values: integers in decimal, reals as the hexadecimal bits of their
! IEEE representation, logicals T or F, texts as a length line and a text line.
! Kinds: i4 i8 r4 r8 l c (one kind for all items), ir (integer and single
! real pairs), x4 x8 (complex pairs), mix (an integer, a single, a double, a
! logical and a text, in this order), li (logical and integer pairs, reads
! only; the item count counts both).
!
! Compiler: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1).
! Build and run:  gfortran -O0 -o gen gen_format_fixtures.f90 && ./gen
program gen_format_fixtures
  implicit none
  character(len=8192) :: line
  integer :: ios

  open(10, file='cases.txt', status='old', action='read')
  open(20, file='out.txt', status='replace', action='write')
  do
    read(10, '(a)', iostat=ios) line
    if (ios /= 0) exit
    select case (line(1:1))
    case ('W')
      call do_write()
    case ('R')
      call do_read()
    end select
  end do
  close(20)
  close(10)

contains

  subroutine get_text(s)
    character(len=:), allocatable, intent(out) :: s
    integer :: n
    character(len=8192) :: buf
    read(10, *) n
    read(10, '(a)') buf
    s = buf(1:n)
  end subroutine

  subroutine do_write()
    character(len=16) :: kind
    character(len=:), allocatable :: fmt, txt
    integer :: nv, k, ios2
    integer(4), allocatable :: iv(:)
    integer(8), allocatable :: jv(:)
    integer(4) :: bits4
    integer(8) :: bits8
    real(4), allocatable :: rv(:)
    real(8), allocatable :: dv(:)
    logical, allocatable :: lv(:)
    character(len=64), allocatable :: cv(:)
    integer, allocatable :: cl(:)
    character(len=64) :: cmix

    read(10, '(a)') kind
    call get_text(fmt)
    read(10, *) nv
    allocate(iv(nv), jv(nv), rv(nv), dv(nv), lv(nv), cv(nv), cl(nv))
    cl = 0
    select case (trim(kind))
    case ('i4')
      do k = 1, nv
        read(10, *) iv(k)
      end do
    case ('i8')
      do k = 1, nv
        read(10, *) jv(k)
      end do
    case ('r4', 'x4')
      do k = 1, nv
        read(10, '(z8)') bits4
        rv(k) = transfer(bits4, 1.0_4)
      end do
    case ('r8', 'x8')
      do k = 1, nv
        read(10, '(z16)') bits8
        dv(k) = transfer(bits8, 1.0_8)
      end do
    case ('l')
      do k = 1, nv
        read(10, '(a)') line
        lv(k) = line(1:1) == 'T'
      end do
    case ('c')
      do k = 1, nv
        call get_text(txt)
        cv(k) = txt
        cl(k) = len(txt)
      end do
    case ('ir')
      do k = 1, nv, 2
        read(10, *) iv(k)
        read(10, '(z8)') bits4
        rv(k + 1) = transfer(bits4, 1.0_4)
      end do
    case ('mix')
      read(10, *) iv(1)
      read(10, '(z8)') bits4
      rv(1) = transfer(bits4, 1.0_4)
      read(10, '(z16)') bits8
      dv(1) = transfer(bits8, 1.0_8)
      read(10, '(a)') line
      lv(1) = line(1:1) == 'T'
      call get_text(txt)
      cmix = txt
      cl(1) = len(txt)
    end select

    write(20, '(a)') '@@CASE'
    if (fmt == '*') then
      select case (trim(kind))
      case ('i4'); write(20, *, iostat=ios2) iv
      case ('i8'); write(20, *, iostat=ios2) jv
      case ('r4'); write(20, *, iostat=ios2) rv
      case ('r8'); write(20, *, iostat=ios2) dv
      case ('l'); write(20, *, iostat=ios2) lv
      case ('c'); write(20, *, iostat=ios2) (cv(k)(1:cl(k)), k = 1, nv)
      case ('ir'); write(20, *, iostat=ios2) (iv(k), rv(k + 1), k = 1, nv, 2)
      case ('x4'); write(20, *, iostat=ios2) (cmplx(rv(k), rv(k + 1), kind=4), k = 1, nv, 2)
      case ('x8'); write(20, *, iostat=ios2) (cmplx(dv(k), dv(k + 1), kind=8), k = 1, nv, 2)
      case ('mix'); write(20, *, iostat=ios2) iv(1), rv(1), dv(1), lv(1), cmix(1:cl(1))
      end select
    else
      select case (trim(kind))
      case ('i4'); write(20, fmt, iostat=ios2) iv
      case ('i8'); write(20, fmt, iostat=ios2) jv
      case ('r4'); write(20, fmt, iostat=ios2) rv
      case ('r8'); write(20, fmt, iostat=ios2) dv
      case ('l'); write(20, fmt, iostat=ios2) lv
      case ('c'); write(20, fmt, iostat=ios2) (cv(k)(1:cl(k)), k = 1, nv)
      case ('ir'); write(20, fmt, iostat=ios2) (iv(k), rv(k + 1), k = 1, nv, 2)
      case ('x4'); write(20, fmt, iostat=ios2) (cmplx(rv(k), rv(k + 1), kind=4), k = 1, nv, 2)
      case ('x8'); write(20, fmt, iostat=ios2) (cmplx(dv(k), dv(k + 1), kind=8), k = 1, nv, 2)
      case ('mix'); write(20, fmt, iostat=ios2) iv(1), rv(1), dv(1), lv(1), cmix(1:cl(1))
      end select
    end if
    write(20, '(a)') ''
    write(20, '(a,i0)') '@@END ', ios2
  end subroutine

  subroutine do_read()
    character(len=16) :: kind
    character(len=:), allocatable :: fmt, rec
    integer :: n, nrec, k, tl, ios2
    integer(4), allocatable :: iv(:)
    integer(8), allocatable :: jv(:)
    real(4), allocatable :: rv(:)
    real(8), allocatable :: dv(:)
    logical, allocatable :: lv(:)
    character(len=:), allocatable :: cv(:)
    character(len=16) :: cmix

    read(10, *) kind, tl
    read(10, *) n
    call get_text(fmt)
    read(10, *) nrec
    open(12, status='scratch', form='formatted', action='readwrite')
    do k = 1, nrec
      call get_text(rec)
      write(12, '(a)') rec
    end do
    rewind(12)
    allocate(iv(n), jv(n), rv(n), dv(n), lv(n))
    allocate(character(len=max(tl, 1)) :: cv(n))
    iv = -777
    jv = -777
    rv = -777.0
    dv = -777.0d0
    lv = .false.
    cv = repeat('z', max(tl, 1))
    cmix = repeat('z', 5)
    if (fmt == '*') then
      select case (trim(kind))
      case ('i4'); read(12, *, iostat=ios2) iv
      case ('i8'); read(12, *, iostat=ios2) jv
      case ('r4'); read(12, *, iostat=ios2) rv
      case ('r8'); read(12, *, iostat=ios2) dv
      case ('l'); read(12, *, iostat=ios2) lv
      case ('c'); read(12, *, iostat=ios2) cv
      case ('mix'); read(12, *, iostat=ios2) iv(1), rv(1), dv(1), lv(1), cmix(1:5)
      case ('li'); read(12, *, iostat=ios2) (lv(k), iv(k), k = 1, n / 2)
      end select
    else
      select case (trim(kind))
      case ('i4'); read(12, fmt, iostat=ios2) iv
      case ('i8'); read(12, fmt, iostat=ios2) jv
      case ('r4'); read(12, fmt, iostat=ios2) rv
      case ('r8'); read(12, fmt, iostat=ios2) dv
      case ('l'); read(12, fmt, iostat=ios2) lv
      case ('c'); read(12, fmt, iostat=ios2) cv
      case ('mix'); read(12, fmt, iostat=ios2) iv(1), rv(1), dv(1), lv(1), cmix(1:5)
      case ('li'); read(12, fmt, iostat=ios2) (lv(k), iv(k), k = 1, n / 2)
      end select
    end if
    close(12)
    write(20, '(a,i0)') '@@READ ', ios2
    select case (trim(kind))
    case ('i4'); write(20, '(i0)') iv
    case ('i8'); write(20, '(i0)') jv
    case ('r4'); write(20, '(z8.8)') rv
    case ('r8'); write(20, '(z16.16)') dv
    case ('l'); write(20, '(l1)') lv
    case ('c'); write(20, '("[",a,"]")') cv
    case ('mix')
      write(20, '(i0)') iv(1)
      write(20, '(z8.8)') rv(1)
      write(20, '(z16.16)') dv(1)
      write(20, '(l1)') lv(1)
      write(20, '("[",a,"]")') cmix(1:5)
    case ('li')
      do k = 1, n / 2
        write(20, '(l1)') lv(k)
        write(20, '(i0)') iv(k)
      end do
    end select
    write(20, '(a)') '@@END'
  end subroutine

end program gen_format_fixtures
