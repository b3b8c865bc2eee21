; brindlex.ctl of a sample point-less node, 2:5020/999. To try it, copy the
; whole directory (installed: /usr/share/doc/brindlex/examples/node), go
; there and run "brindlex E". Every keyword is in brindlex.ctl(5).
; Global settings first; the first area line (Free, Echo, Transit, Private)
; opens the areas section. A keyword, blanks, then the value.
; Only the first 80 characters of a line count; ";" starts a comment.

Address 2:5020/999           ; main address: the first one
Aka 2:5020/999.1             ; a further own address

Sysop Jane Sysop
LogFile brindlex.log
Inbound IN                   ; the mailer's inbound, relative to this directory
Netmail NETMAIL              ; stored netmail (*.MSG) shared with the mailer
Passwords passwords.lst      ; address and password of every link
Directories dirs.lst         ; numbered area directories (Path 1, Path 2 ...)

Uplink 2:5020/1              ; may bring areas that are not configured yet
; UplinkAreas 2:5020/1 FILEBONE.NA FileMgr ; areas it offers, for %AVAIL
Friend 2:5020/2              ; may see every area in a %LIST
NewAreaType Echo             ; kind of an area an uplink brings
CreatePath Alpha             ; how the directory of such an area is named
CommentFiles FLD             ; descriptions: FILE_ID.DIZ of a ZIP (FIX_ID.BAT),
                             ; else the TIC's LDesc lines, else its Desc
; TicCrc ZIP                 ; written TICs carry the CRC-32 of ZIP
; Outbound OUTBOUND          ; write binkley-style flow files for binkd
; AutoSleep 30               ; with Outbound: make passive a link that leaves
                             ; its files uncollected for 30 days

Echo NODELIST
Desc Weekly nodelist of zone 2
Path 1                       ; the first line of dirs.lst
Rw 2:5020/1
Ro 2:5020/2
Ro 2:5020/3

Free UTILS
Desc Small utilities, anyone may send
Path 2
Rw 2:5020/1
Rw 2:5020/2
Sleeping 2:5020/3

Transit BIGFILES
Desc Large files passed on without keeping a copy
Rw 2:5020/1
Ro 2:5020/3
NoMail 2:5020/3              ; no covering note for this link

Private POINTS
Desc Files for the points of this node only
Path FILES\POINTS\
Rw 2:5020/999.1
