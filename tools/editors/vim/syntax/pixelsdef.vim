" Vim syntax file
" Language: QUORVELT definition file (PIXELS.DEF)
"
" Everything outside a section is free text and shows as a comment. A
" section runs from its header ("TYPE n;" or "MODEL n;", exactly so, at the
" start of a line) to ENDPIXEL. Keywords are read in any case; headers only
" in upper case with one blank, which is why a header in another form shows
" as an error.

if exists("b:current_syntax")
  finish
endif

syn case match

" Free text between sections.
syn match pixelsdefComment /.*/ contains=NONE

" A line that would be a header but for its case, its blanks, its ';' or its
" line end, standing alone: the program does not find it. A note such as
" "type 3: the ferris wheel" is free text.
syn match pixelsdefBadHeader /\c^\s*\(type\|model\)\s*\d\+\s*;\=\s*$/

" The header lines of the file.
syn match pixelsdefSetting /^\s*\(SEED\|AUTHOR\)\s*=.*;/ contains=pixelsdefSettingWord,pixelsdefNumber
syn match pixelsdefSettingWord /\<\(SEED\|AUTHOR\)\>/ contained

syn region pixelsdefSection matchgroup=pixelsdefHeader start=/^\(TYPE\|MODEL\) \d\+;\r\=$/ matchgroup=pixelsdefEnd end=/\c\<ENDPIXEL\s*;/ contains=pixelsdefKeyword,pixelsdefProperty,pixelsdefNumber,pixelsdefText,pixelsdefFormat

syn case ignore
syn keyword pixelsdefKeyword contained SPIRAL DOT LINE RECTANGLE BOX GRID DOTTEDELLIPSE WAVE
syn keyword pixelsdefKeyword contained COLUMN ASTERISK SPHERE TEXT ELLIPSE DONUT GRIDSPHERE SOLIDBOX
syn keyword pixelsdefProperty contained DETAIL DOCK COLLISION COLLISIONHIGH FORBIDDEN TOTALMASS ASSOCIATEDFILE
syn case match

syn match pixelsdefNumber /[-+]\=\(\d\+\.\=\d*\|\.\d\+\)\([eE][-+]\=\d\+\)\=/ contained
syn match pixelsdefFormat /%d\|%%/ contained

" Sections are long and free text looks like anything: always parse from the top.
syn sync fromstart

hi def link pixelsdefComment Comment
hi def link pixelsdefBadHeader Error
hi def link pixelsdefHeader Title
hi def link pixelsdefEnd Statement
hi def link pixelsdefKeyword Keyword
hi def link pixelsdefProperty Type
hi def link pixelsdefNumber Number
hi def link pixelsdefFormat Special
hi def link pixelsdefSetting String
hi def link pixelsdefSettingWord PreProc

let b:current_syntax = "pixelsdef"
