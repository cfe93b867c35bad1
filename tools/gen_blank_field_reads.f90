! Fields that end in blanks, read by gfortran from a scalar text (an internal
! read) and from a file (an external read): prints the rows of the table of
! the test TextRecordsFormatMemory.InternalReadDropsTheTrailingBlanksOfItsText
! (tests/library/text_records/test_text_records_format_api.cpp), one row a line:
!     {"record", "format", "items", "internal", "external"},
! items: i integer, ii two integers, f real, fi real and integer, a2 text of
! length 2; a result is "bad" for a status
! other than 0, else the values read (integers by i0, reals by f0.2, texts in
! brackets).
program gen_blank_field_reads
  implicit none
  integer, parameter :: n = 21
  character(len=12) :: recs(n), fmts(n)
  character(len=2) :: kinds(n)
  integer :: k, l
  ! a record ends at its "|"
  recs = [character(len=12) :: '+   |', '-   |', '+   |', '+   |', '+   |', '+   |', '+   5|', '  -     |', &
          '  + 5|', '12  |', '    |', '1.5e+   |', '1.5e-   |', '1.5d+   |', '1.5+    |', '1.5e+   |', &
          '1.5e+   7|', '   +    |', '1.5e+2  |', 'ab   |', 'ab   |']
  fmts = [character(len=12) :: '(i4)', '(i4)', '(bn,i4)', '(i4,bz)', '(b z,i4)', '(i4,:/)', '(i4,i1)', '(i8)', &
          '(i5)', '(i2,i2)', '(i4)', '(f8.2)', '(f8.2)', '(f8.2)', '(f8.2)', '(bz,f8.2)', &
          '(f8.2,i1)', '(f8.2)', '(f8.2)', '(a5)', '(a5,bz)']
  kinds = [character(len=2) :: 'i', 'i', 'i', 'i', 'i', 'i', 'ii', 'i', &
           'i', 'ii', 'i', 'f', 'f', 'f', 'f', 'f', &
           'fi', 'f', 'f', 'a2', 'a2']
  do k = 1, n
    l = index(recs(k), '|') - 1
    open (10, file='gen_blank_field_reads.txt', status='replace')
    write (10, '(a)') recs(k)(1:l)
    close (10)
    write (*, '(11a)') '{"', recs(k)(1:l), '", "', trim(fmts(k)), '", "', trim(kinds(k)), '", "', &
      trim(internal(recs(k)(1:l), k)), '", "', trim(external(k)), '"},'
  end do
  open (10, file='gen_blank_field_reads.txt', status='old')
  close (10, status='delete')
contains
  function internal(rec, k) result(r)
    character(len=*), intent(in) :: rec
    integer, intent(in) :: k
    character(len=40) :: r
    integer :: i1, i2, ios
    real :: x
    character(len=2) :: a2
    select case (kinds(k))
    case ('i'); read (rec, fmts(k), iostat=ios) i1
    case ('ii'); read (rec, fmts(k), iostat=ios) i1, i2
    case ('f'); read (rec, fmts(k), iostat=ios) x
    case ('fi'); read (rec, fmts(k), iostat=ios) x, i1
    case default; read (rec, fmts(k), iostat=ios) a2
    end select
    r = shown(ios, kinds(k), i1, i2, x, a2)
  end function
  function external(k) result(r)
    integer, intent(in) :: k
    character(len=40) :: r
    integer :: i1, i2, ios
    real :: x
    character(len=2) :: a2
    open (10, file='gen_blank_field_reads.txt', status='old')
    select case (kinds(k))
    case ('i'); read (10, fmts(k), iostat=ios) i1
    case ('ii'); read (10, fmts(k), iostat=ios) i1, i2
    case ('f'); read (10, fmts(k), iostat=ios) x
    case ('fi'); read (10, fmts(k), iostat=ios) x, i1
    case default; read (10, fmts(k), iostat=ios) a2
    end select
    close (10)
    r = shown(ios, kinds(k), i1, i2, x, a2)
  end function
  function shown(ios, kind, i1, i2, x, a2) result(r)
    integer, intent(in) :: ios, i1, i2
    character(len=*), intent(in) :: kind, a2
    real, intent(in) :: x
    character(len=40) :: r
    if (ios /= 0) then
      r = 'bad'
      return
    end if
    select case (kind)
    case ('i'); write (r, '(i0)') i1
    case ('ii'); write (r, '(i0,1x,i0)') i1, i2
    case ('f'); write (r, '(f0.2)') x
    case ('fi'); write (r, '(f0.2,1x,i0)') x, i1
    case default; r = '[' // a2 // ']'
    end select
  end function
end program
