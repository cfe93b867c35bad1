! Values that the Fortran run time reads from data lines with the formats the
! free-format line reader builds for them: "(i2,f7.0,tr2,a3)" and the like,
! with blank padding of short records and blank numeric fields read as zero.
! Output lines:  line|field types|format|status|values
!   status: 0 when the read succeeded, 1 when the run time refused the record;
!   values (only for status 0), blank separated: an integer in decimal, a real
!   as the hexadecimal of its bits, a word between square brackets.
! Compiler: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1).
! Run: gfortran -O0 gen_findfmt_reads.f90 && ./a.out > findfmt_reads.txt
program gen_findfmt_reads
  implicit none
  call one('12   3.45  abc', 'IFA', '(i2,f7.0,tr2,a3)')
  call one('5 7', 'IIII', '(i1,i2,i1,i1)')
  call one('1.5E-3', 'F', '(f6.0)')
  call one('1E5', 'I', '(i3)')
  call one('1++2', 'II', '(i1,i3)')
  call one('12-5', 'II', '(i2,i2)')
  call one('a5', '1I', '(a1,i1)')
  call one('1 2.0 3', 'iff', '(i1,f4.0,f2.0)')
  call one('1.0 2.0', 'FF', '(f3.0,f4.0)')
  call one('7 8.5', 'IF', '(i1,f4.0)')
  call one('5', 'I3F', '(i1,tr1,a3,f1.0)')
  call one('-1 +2.5e-3 -.5', 'IFF', '(i2,f8.0,f4.0)')
  call one('1.0E+05 7', 'FI', '(f7.0,i2)')
  call one('1d2 3.', 'FF', '(f3.0,f3.0)')
  call one('7', 'F', '(f1.0)')
  call one('-', 'I', '(i1)')
  call one('1 -', 'II', '(i1,i2)')
  call one('abcdefghijklmn x', 'EA', '(a14,tr1,a1)')
  call one('1            abc', 'I3', '(i1,tr12,a3)')
  call one('x 1 2 3', '1I', '(a1,i2)')
  call one('12-5 2 Fe', 'IIF2', '(i2,i2,f2.0,tr1,a2)')
  call one('ab cd', '33', '(a2,tr1,a2)')
  call one('-3 0.25 Fe2+ 1.5', 'IF4F', '(i2,f5.0,tr1,a4,f4.0)')
contains
  subroutine one(line, fields, fmt)
    character(len=*), intent(in) :: line, fields, fmt
    character(len=64) :: rec
    integer :: iv(6), ios, k, ni, nf, na
    real :: rv(6)
    character(len=14) :: cv(6)
    character(len=400) :: out
    character(len=32) :: item
    rec = line
    iv = 0
    rv = 0.0
    cv = ' '
    select case (fields)
    case ('IFA')
      read(rec, fmt, iostat=ios) iv(1), rv(1), cv(1)
    case ('IIII')
      read(rec, fmt, iostat=ios) iv(1), iv(2), iv(3), iv(4)
    case ('F')
      read(rec, fmt, iostat=ios) rv(1)
    case ('I')
      read(rec, fmt, iostat=ios) iv(1)
    case ('II')
      read(rec, fmt, iostat=ios) iv(1), iv(2)
    case ('1I')
      read(rec, fmt, iostat=ios) cv(1), iv(1)
    case ('iff')
      read(rec, fmt, iostat=ios) iv(1), rv(1), rv(2)
    case ('FF')
      read(rec, fmt, iostat=ios) rv(1), rv(2)
    case ('IF')
      read(rec, fmt, iostat=ios) iv(1), rv(1)
    case ('I3F')
      read(rec, fmt, iostat=ios) iv(1), cv(1), rv(1)
    case ('IFF')
      read(rec, fmt, iostat=ios) iv(1), rv(1), rv(2)
    case ('FI')
      read(rec, fmt, iostat=ios) rv(1), iv(1)
    case ('EA', '33')
      read(rec, fmt, iostat=ios) cv(1), cv(2)
    case ('I3')
      read(rec, fmt, iostat=ios) iv(1), cv(1)
    case ('IIF2')
      read(rec, fmt, iostat=ios) iv(1), iv(2), rv(1), cv(1)
    case ('IF4F')
      read(rec, fmt, iostat=ios) iv(1), rv(1), cv(1), rv(2)
    case default
      stop 'unknown field types'
    end select
    out = trim(line) // '|' // trim(fields) // '|' // trim(fmt) // '|'
    if (ios /= 0) then
      out = trim(out) // '1|'
      write(*, '(a)') trim(out)
      return
    end if
    out = trim(out) // '0|'
    ni = 0
    nf = 0
    na = 0
    do k = 1, len_trim(fields)
      select case (fields(k:k))
      case ('I', 'i')
        ni = ni + 1
        write(item, '(i0)') iv(ni)
      case ('F', 'f')
        nf = nf + 1
        write(item, '(z8.8)') rv(nf)
      case default
        na = na + 1
        item = '[' // trim(cv(na)) // ']'
      end select
      if (k > 1) then
        out = trim(out) // ' ' // trim(item)
      else
        out = trim(out) // trim(item)
      end if
    end do
    write(*, '(a)') trim(out)
  end subroutine
end program
