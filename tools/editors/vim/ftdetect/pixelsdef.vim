" PIXELS.DEF, in any case. Vim takes *.def for Modula-2 first; this name is
" always a definition file, so it is set over that.
autocmd BufNewFile,BufRead [Pp][Ii][Xx][Ee][Ll][Ss].[Dd][Ee][Ff] set filetype=pixelsdef
