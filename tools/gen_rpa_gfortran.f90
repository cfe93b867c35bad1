! The records of tests/fixtures/rpa/final_records.rpa written by gfortran
! with the record layouts of the run-parameter file, for the same data as
! the test RunParameterRecords.FinalRecordsAsGfortranWritesThem of
! tests/refinement/cycles/test_qm_output_cycles_rpa.cpp.  Phase numbers of 10 and
! more are written in full (I0) where phases 1 to 9 take one column (I1).
!   gfortran -O0 -o /tmp/gen_rpa tools/gen_rpa_gfortran.f90 && (cd tests/fixtures/rpa && /tmp/gen_rpa)
program gen_rpa
  implicit none
  integer :: s, i
  real :: v(60), sg(60), g(40), gs(40)
  character(len=80) :: line
  character(len=164) :: nm
  character(len=20) :: sy
  do s = 1, 60
    v(s) = 0.01 * real(s) + 0.001
    sg(s) = 0.0001 * real(s)
  end do
  do s = 1, 40
    g(s) = 0.5 * real(s) - 3.25
    gs(s) = 0.0625 * real(s)
  end do
  open(2, file='final_records.rpa', status='replace')
  ! phases 3 and 12
  nm = 'Silicon standard reference material 640c'
  sy = 'F d -3 m'
  write(2, '(a,i1,1x,a30)') 'PHAS', 3, nm(1:30)
  write(2, '(a,a20)') 'SPGR ', sy
  write(2, '(a,i4)') 'NATM ', 2
  write(2, '(a,4i4)') 'COND ', 0, 0, 0, 0
  nm = 'Twelfth phase'
  sy = 'P 63/m m c'
  write(2, '(a,i0,1x,a30)') 'PHAS', 12, nm(1:30)
  write(2, '(a,a20)') 'SPGR ', sy
  write(2, '(a,i4)') 'NATM ', 1
  write(2, '(a,4i4)') 'COND ', 1, 0, 2, 0
  ! atoms
  write(2, '(a,a,5f10.5,2i3,i5)') 'ATOM ', 'Si1   ', 0.125, 0.125, 0.125, 0.4567, 0.041667, 1, 2, 3
  write(2, '(a,5f10.5)') 'SIGM     ', 0.0, 0.00012, 0.999999, 0.0213, 0.0
  write(2, '(a,a,5f10.5,2i3,i5)') 'ATOM ', 'O2_abc', -0.25, 0.33333, 12.5, -1.25, 1.0, 0, 0, 12
  write(2, '(a,5f10.5)') 'SIGM     ', 0.001, 0.001, 0.001, 0.001, 0.001
  ! moments
  write(2, '(a,a,5f10.5)') 'MOMR ', 'Fe1   ', 1.5, -2.25, 0.0, 2.704163, 0.25
  write(2, '(a,5f10.5)') 'SIGM     ', 0.01, 0.02, 0.0, 0.9999, 0.003
  write(2, '(a,a,4f10.5)') 'MOMI ', 'Fe1   ', 0.1, 0.0, -0.2, 0.0
  write(2, '(a,4f10.5)') 'SIGM     ', 0.001, 0.0, 0.002, 0.0022
  write(2, '(a,a,4f10.5)') 'SPHR ', 'Fe2   ', 3.5, 45.0, 90.0, 0.0
  write(2, '(a,4f10.5)') 'SIGM     ', 0.05, 1.5, 0.0, 0.0
  write(2, '(a,a,3f10.5)') 'SPHI ', 'Fe2   ', 0.5, 10.0, 20.0
  write(2, '(a,3f10.5)') 'SIGM     ', 0.01, 0.02, 0.03
  ! cell and vectors
  write(2, '(a,6f10.5)') 'CELL ', 5.43102, 5.43102, 5.43102, 90.0, 90.0, 90.0
  write(2, '(a,6f10.5)') 'SIGM ', 0.00003, 0.00003, 0.00003, 0.0, 0.0, 0.0
  write(2, '(a,i5)') 'NNVK ', 2
  write(2, '(a,i2,3f10.5)') 'VECK', 1, 0.5, 0.0, 0.5
  write(2, '(a,3f10.5)') 'SIGM ', 0.0, 0.0, 0.0
  write(2, '(a,i2,3f10.5)') 'VECK', 2, 0.1234, 0.0, 0.0
  write(2, '(a,3f10.5)') 'SIGM ', 0.0012, 0.0, 0.0
  ! profile record without and with a strain model
  write(2, 100) v(1), sg(1), v(17), sg(17), v(2), sg(2), (v(s), sg(s), s = 3, 5), v(12), sg(12), v(13), sg(13), &
       v(14), sg(14), (v(s), sg(s), s = 35, 37), v(15), sg(15), v(16), sg(16), (v(s), sg(s), s = 18, 20), &
       v(34), sg(34), v(51), sg(51)
  write(2, 100) v(1), sg(1), v(17), sg(17), v(2), sg(2), (v(s), sg(s), s = 3, 5), v(12), sg(12), v(13), sg(13), &
       v(14), sg(14), (v(s), sg(s), s = 35, 37), v(15), sg(15), v(16), sg(16)
100 format('SCAL ',2F14.9/, 'SHAP ',2F9.5/,'BOVE ',2F9.4/, 'HUVW ',6F9.4/, 'PREF ',4F9.4/, 'ASYM ',8F9.4/, &
           'XYPA ',4F9.4/, 'STRA ',6F9.4/,'SIZE ',4F9.4)
  ! strain records: family 0, then family 3
  write(2, '(a,5f10.5)') 'GSTR ', v(18:22)
  write(2, '(a,5f10.5)') 'SIGM ', sg(18:22)
  write(2, '(a,5f10.5)') 'GSTR ', v(23:27)
  write(2, '(a,5f10.5)') 'SIGM ', sg(23:27)
  write(2, '(a,6f12.6)') 'GSTR ', v(18:23)
  write(2, '(a,6f12.6)') 'SIGM ', sg(18:23)
  ! globals and backgrounds of four patterns: Nba -3, -1, +1, -4
  write(2, '(a,2f10.5)') 'ZERO ', g(1), gs(1)
  write(2, '(a,2f10.5)') 'LAMBDA1 ', g(9), gs(9)
  write(2, '(a,6f10.5)') 'MICR ', g(10), gs(10), g(11), gs(11), g(12), gs(12)
  write(2, '(a,6e12.4)') 'BACK ', g(14:19)
  write(2, '(a,6e12.4)') 'SIGM ', gs(14:19)
  write(2, '(a,12e12.4)') 'BACK ', (g(s), gs(s), s = 20, 25)
  write(2, '(a,12e12.4)') 'SIGM ', (g(s), gs(s), s = 20, 25)
  write(2, '(a,2f10.5)') 'ZERO ', g(1), gs(1)
  write(2, '(a,6e12.4)') 'BACK ', g(14:19)
  write(2, '(a,6e12.4)') 'SIGM ', gs(14:19)
  write(2, '(a,6e12.4)') 'BACQ ', g(26:31)
  write(2, '(a,6e12.4)') 'SIGM ', gs(26:31)
  write(2, '(a,6e12.4)') 'BACD ', g(32:37)
  write(2, '(a,6e12.4)') 'SIGM ', gs(32:37)
  write(2, '(a,2f10.5)') 'ZERO ', g(1), gs(1)
  write(2, '(a,6e12.4)') 'BACT ', g(14:17)
  write(2, '(a,6e12.4)') 'SIGM ', gs(14:17)
  write(2, '(a,2f10.5)') 'ZERO ', g(1), gs(1)
  write(2, '(a,6e12.4)') 'BACK ', g(14:19)
  write(2, '(a,6e12.4)') 'SIGM ', gs(14:19)
  write(2, '(a,6e12.4)') 'BACK ', g(20:25)
  write(2, '(a,6e12.4)') 'SIGM ', gs(20:25)
  ! agreement factors
  write(2, '(a,4e11.4)') 'RFAR ', 12.34, 15.67, 8.9, 3.1
  write(2, '(a,4e11.4,i8)') 'RFAC ', 20.5, 22.25, 11.0, 3.1, 4321
  write(2, '(a,4e11.4)') 'DEVA ', 1234.5, 0.987, 1.234, 1.9
  write(2, '(a,4e11.4)') 'RFBR ', 10.5, 13.25, 8.5, 2.75
  write(2, '(a,4e11.4,i8)') 'RFBC ', 18.0, 19.5, 10.25, 2.75, 3999
  write(2, '(a,4e11.4)') 'DEVB ', 999.0, 0.5, 1.5, 1.875
  ! final calculation
  write(2, '(a,i1,2f9.3,4f12.3)') 'BRAG', 1, 4.567, 3.21, 160.191, 100.0, 56.17, 1.0
  write(2, '(a,i0,2f9.3,4f12.3)') 'BRAG', 10, 12.5, 9.75, 1234.5678, 3.25, 400.0, 0.875
  write(2, '(a,2f8.3)') 'EXRP ', 7.125, 1.5
  write(2, '(a,i5,3f8.2)') 'REFL ', 123, 110.25, 95.5, 80.75
  write(2, '(a,3i5)') 'REFP ', 5, 8, 12
  write(2, '(a,3f8.2)') 'SOLV ', 9.19, 7.96, 6.73
  write(2, '(a,f12.4)') 'SCOR ', 2.3456
  do i = 1, 11
    if (i < 10) then
      write(2, '(a,i1,2x,3f16.2)') 'SCOR', i, 1.5 * real(i), 2.5 * real(i), 3.5 * real(i)
    else
      write(2, '(a,i0,2x,3f16.2)') 'SCOR', i, 1.5 * real(i), 2.5 * real(i), 3.5 * real(i)
    end if
  end do
  line = repeat('-', 80)
  write(2, '(80a1)') (line(i:i), i = 1, 80)
  close(2)
end program
