-- Driven by lsp_neovim.sh: Neovim, headless, as a real client of
-- kestrune-lsp on the Shift_JIS file it opened. Each check that fails ends
-- Neovim with status 1 and says why on stderr.
local function fail(why)
  io.stderr:write('FAIL: ' .. why .. '\n')
  vim.cmd('cquit 1')
end

local function diagnostics(bufnr)
  local got = {}
  for _, d in ipairs(vim.diagnostic.get(bufnr)) do
    table.insert(got, string.format('%d:%d-%d:%d', d.lnum, d.col, d.end_lnum, d.end_col))
  end
  table.sort(got)
  return table.concat(got, ' ')
end

local function wait_for(bufnr, expected)
  vim.wait(10000, function() return diagnostics(bufnr) == expected end, 20)
  if diagnostics(bufnr) ~= expected then
    fail('marks "' .. diagnostics(bufnr) .. '", expected "' .. expected .. '"')
  end
end

local bufnr = vim.api.nvim_get_current_buf()
if vim.bo.fileencoding ~= 'cp932' then fail('the file was read as ' .. vim.bo.fileencoding) end
local client_id = vim.lsp.start_client({ cmd = { vim.env.KESTRUNE_LSP }, name = 'kestrune-lsp',
                                         root_dir = vim.fn.getcwd() })
if not client_id then fail('no client') end
vim.lsp.buf_attach_client(bufnr, client_id)

local mode = vim.env.KESTRUNE_LSP_MODE
if mode == 'marks' then
  -- Line 2, "A<TAB>t125 c4 あ x": あ and x are no commands. Neovim counts
  -- bytes of its UTF-8 lines, so x, after あ's three bytes, is at 14;
  -- the server counted UTF-16 units (12), the client turned them back.
  wait_for(bufnr, '1:10-1:13 1:14-1:15')
  -- An incremental change: x goes, and its marks with it.
  vim.api.nvim_buf_set_text(bufnr, 1, 14, 1, 15, { 'c' })
  wait_for(bufnr, '1:10-1:13')
elseif mode == 'fix' then
  -- "A t125 c4": a blank where the TAB should be; its safe fix puts one.
  vim.wait(10000, function() return #vim.diagnostic.get(bufnr) > 0 end, 20)
  local client = vim.lsp.get_client_by_id(client_id)
  local params = vim.lsp.util.make_range_params()
  params.context = { diagnostics = {}, only = { 'source.fixAll' } }
  local answer = client.request_sync('textDocument/codeAction', params, 5000, bufnr)
  local actions = answer and answer.result or {}
  if #actions ~= 1 then fail('source.fixAll gave ' .. #actions .. ' actions') end
  vim.lsp.util.apply_workspace_edit(actions[1].edit, 'utf-16')
  vim.cmd('write')
end
vim.lsp.stop_client(client_id)
vim.cmd('qall!')
